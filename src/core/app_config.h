// The application's compiled-in identity and fixed configuration.
#pragma once

#include <string_view>

namespace korva {

inline constexpr std::string_view kProductName = "KORVA ERP";
inline constexpr std::string_view kAppVersion = "0.1.13";
inline constexpr std::string_view kAppIdentifier = "com.korva.erp";
inline constexpr std::string_view kPackageName = "korva-erp";
inline constexpr std::string_view kPackageDescription = "KORVA ERP \xE2\x80\x94 desktop";
inline constexpr std::string_view kPackageAuthors = "you";

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "KORVA ERP";
inline constexpr double kMainWindowWidth = 1200;
inline constexpr double kMainWindowHeight = 800;

// The default port of the loopback host. It must not change between starts:
// the UI keeps workstation preferences in local storage, which belongs to the
// origin, port included.
inline constexpr unsigned kDefaultPort = 47621;

}  // namespace korva
