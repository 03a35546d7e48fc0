/*
 * Fixed user-facing texts for the Android device code. Each function builds and returns a new
 * std::string from a literal, so every caller owns its copy and nothing is looked up in a
 * catalogue.
 */
#include "android/AdmTexts.h"

namespace Android::AdmText {

std::string AdbConnFail() { return "Invalid adb connection. Verify that the adb tool is up-to-date."; }
std::string OverlappedPipeFail() { return "Failed to create an overlapped pipe. Contact the Vexa support team."; }
std::string PipeEventFail() { return "Failed to create a pipe event. Contact the Vexa support team."; }
std::string DiscoverFail() { return "Cannot find Android* devices. Check the device connection."; }
std::string DiscoverPass() { return "Devices successfully discovered."; }
std::string AdbPortForwardFail()
{
    return "The adb port forwarding operation failed. Close other network applications that may conflict with the Orvella.";
}
std::string Installed() { return "installed"; }
std::string InstallApkFail()
{
    return "Failed to install Vexa on Android* device. Make sure you have enough free space on the target device.";
}
// The trailing space here and in StoppedApp keeps any text appended after it from joining the last
// word.
std::string StartedApp() { return "Started application "; }
std::string StoppedApp() { return "Stopped application "; }
std::string FileUploaded() { return "File uploaded"; }
std::string Timeout() { return "Connection commands reached a timeout. Try to reboot the Android* device."; }
// Same wording as kInvalidSerialText, kInvalidPackageText and kInvalidPidText in AdmTexts.h. The
// three functions here and those constants are separate literals.
std::string InvalidSerial() { return "The device serial holds unexpected characters."; }
std::string InvalidPackage() { return "The package name holds unexpected characters."; }
std::string InvalidPid() { return "The process id holds unexpected characters."; }

}  // namespace Android::AdmText
