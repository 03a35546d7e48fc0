#pragma once
// The UTF-8 texts of the Android section of the message catalogue that the adb queue hands
// to completions.
#include <string>

namespace Android::AdmText {

std::string AdbConnFail();
std::string OverlappedPipeFail();
std::string PipeEventFail();
std::string DiscoverFail();
std::string DiscoverPass();
std::string AdbPortForwardFail();
std::string Installed();
std::string InstallApkFail();
std::string StartedApp();
std::string StoppedApp();
std::string FileUploaded();
std::string Timeout();
// Refusals of device-supplied tokens that could change what a command does.
std::string InvalidSerial();
std::string InvalidPackage();
std::string InvalidPid();

}  // namespace Android::AdmText
