/*
 * Fills the settings of a local web server from one section of an ini file. Both constructors hand
 * their path to read, which runs once per object, so the getters answer fixed values from then on.
 */
#include "weblib/HttpdConfig.h"

#include <algorithm>
#include <cstdlib>

#include "support/IniFile.h"
#include "support/KestrelPaths.h"
#include "support/Trace.h"

namespace corvell {

HttpdConfig::HttpdConfig() { read(MakeConfigName("kestrel.ini")); }

HttpdConfig::HttpdConfig(const std::filesystem::path& settingsFile) { read(settingsFile); }

void HttpdConfig::read(const std::filesystem::path& settingsFile) {
    TraceScope trace("weblib", "httpdcfg", "HttpdConfig::read", [&] { return settingsFile.string(); });
    const IniFile ini(settingsFile);
    constexpr const char* kSection = "Web Site";
    m_documentRoot = ini.getString(kSection, "DocumentRoot", "");
    std::replace(m_documentRoot.begin(), m_documentRoot.end(), '\\', '/');
    // An unset root stays empty rather than becoming "/", which would name the whole file system.
    if (!m_documentRoot.empty() && m_documentRoot.back() != '/') m_documentRoot += '/';
    m_userDir = ini.getString(kSection, "UserDir", "");
    m_directoryIndex = ini.getString(kSection, "DirectoryIndex", "");
    m_serverName = ini.getString(kSection, "ServerName", "");
    const std::string port = ini.getString(kSection, "ServerPort", "80");
    // atoi would answer 0 for an empty string, so that case gets the default port first.
    m_serverPort = port.empty() ? 80 : std::atoi(port.c_str());
}

}  // namespace corvell
