#pragma once
// What the file connection needs to know about a local web server that
// serves the project under http URLs: its document root, the index files it
// serves for a folder, and its name and port. Read once, from the "Web Site"
// section of the support library's settings file kestrel.ini.
#include <filesystem>
#include <string>

namespace corvell {

class HttpdConfig {
public:
    // Reads kestrel.ini from the support library's configuration folder.
    HttpdConfig();
    // Reads the given settings file (tests, tools).
    explicit HttpdConfig(const std::filesystem::path& settingsFile);

    // With every "\" turned into "/" and a final "/"; empty when not set.
    const std::string& documentRoot() const { return m_documentRoot; }
    const std::string& userDir() const { return m_userDir; }
    // Index file names separated by white space, in the order they are tried.
    const std::string& directoryIndex() const { return m_directoryIndex; }
    const std::string& serverName() const { return m_serverName; }
    int serverPort() const { return m_serverPort; }

private:
    void read(const std::filesystem::path& settingsFile);

    std::string m_documentRoot;
    std::string m_userDir;
    std::string m_directoryIndex;
    std::string m_serverName;
    int m_serverPort = 80;
};

}  // namespace corvell
