#pragma once
// For the OS files: how long a wait that its stop signal ended lingers on
// the device before it returns (SlowWaitExitForTests; 0 in the programs).
namespace velt {
int SlowWaitExitMs();
}
