#pragma once
// The programs write UTF-8 (port descriptions, system texts): a Windows
// console is told so, whatever its code page. Nothing to do elsewhere.
namespace velt {
void ConsoleTakesUtf8();
}
