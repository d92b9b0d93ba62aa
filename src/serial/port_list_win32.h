#pragma once
// The Windows port list, with the registry key and the source of the
// descriptions open to tests.
#include <functional>
#include <string>
#include <vector>

#include "serial/port_list.h"

namespace velt {

enum class RegistryRoot { LocalMachine, CurrentUser };

// The ports whose names are the string values (REG_SZ, REG_EXPAND_SZ) under
// Key, read with read-only access; values of any other type are skipped.
// Sorted naturally; Describe gives each port's description.
std::vector<PortInfo> ListSerialPortsIn(RegistryRoot Root, const std::string& Key,
                                        const std::function<std::string(const std::string&)>& Describe);

// The friendly names that SetupAPI knows for present ports, e.g.
// "USB Serial Port (COM5)"; empty for a port it does not know.
std::function<std::string(const std::string&)> FriendlyPortNames();

}  // namespace velt
