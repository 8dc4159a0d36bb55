/*
 * Builds the Windows platform on a WindowsFileSystem and returns it as the system platform.
 */
#include "platform/windows_platform.h"

#include "platform/system_platform.h"
#include "platform/windows_file_system.h"

WindowsPlatform::WindowsPlatform() : FileSystemPlatform(std::make_unique<WindowsFileSystem>()) {}

std::unique_ptr<Platform> NewSystemPlatform() { return std::make_unique<WindowsPlatform>(); }
