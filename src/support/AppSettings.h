#pragma once
// The application's settings: the profile file corvell.ini with its table of
// keys and defaults, the values every part of the program reads
// (AppSettings), the HTTP proxy derived from them, the main window's
// placement, the view flags, font records, and the rules for a file named on
// the command line and for the recent-file list.
//
// Locations: the profile is $XDG_CONFIG_HOME/corvell/corvell.ini and the
// application directory defaults to $XDG_DATA_HOME/corvell (each XDG variable
// falls back to its ~/.config or ~/.local/share default).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "support/IniFile.h"

namespace corvell {

// Reads an environment variable; empty when unset. Injected by tests.
using Environment = std::function<std::string(std::string_view name)>;
Environment processEnvironment();

std::filesystem::path settingsFilePath(const Environment& env = processEnvironment());
std::filesystem::path defaultApplicationDirectory(const Environment& env = processEnvironment());

struct AppSettings {
    std::string applicationDirectory;
    std::string helpFilePath;
    std::string htmlBrowser;
    std::string htmlEditor;
    std::string cssEditor;
    std::string projectDirectory;
    std::string templateDirectory;
    std::string docConversion;
    std::string docConversionOptions;
    std::string palettePath;
    std::string editorDdeName;
    std::string editorIniName;
    bool mapOfficeDocuments = false;
    bool smoothScroll = false;
    std::string proxyUrl;
    std::string noProxyPattern;
};

// Show command and normal rectangle of the main window.
struct WindowPlacement {
    int showCommand = 1;
    int left = 0, top = 0, right = 640, bottom = 480;
};

struct ViewFlags {
    bool showLegend = true;
    bool viewSiteFiles = true;
    bool showDuplicateLinks = true;
    bool fullView = true;
};

struct ProxySettings {
    std::string proxyUrl;
    std::string noProxyPattern;
};

// Receives the texts the settings code shows the user ("Failed to find
// registry information in %s" already filled in).
using MessageSink = std::function<void(const std::string& text)>;

// Proxy from the "options" keys: mode 1 none, 2 from the environment
// (http_proxy / HTTP_PROXY, bypass from no_proxy / NO_PROXY), 3 manual.
ProxySettings deriveProxy(const IniFile& profile, const Environment& env, const MessageSink& message);

struct LoadedSettings {
    AppSettings settings;
    WindowPlacement placement;
};

// Reads every "application", "options" and "hyperbolic-options" value in
// table order and derives the proxy. An application directory that cannot be
// created or is not a folder falls back to startupDirectory, which is then
// written back as "directory".
LoadedSettings loadAppSettings(IniFile& profile, const std::string& startupDirectory, const Environment& env,
                               const MessageSink& message);

ViewFlags loadViewFlags(const IniFile& profile);

void saveWindowPlacement(IniFile& profile, const WindowPlacement& placement);

// "scan_office_97": set when the text equals "true" without regard to case.
bool officeFlagIsSet(std::string_view text);
// "remap_immediate" as the Options dialog shows it: only exactly "true".
bool remapImmediateShownChecked(std::string_view text);
// "remap_immediate" as an editor save reads it: ask first only for "false"
// (any letter case); any other text remaps at once.
bool remapAsksFirst(std::string_view text);

// The external link check's limits: "options" keys "external_fetches"
// (fetches at once, default 16) and "external_fetches_per_host" (default
// 2), each kept between 1 and 64, and "external_timeout" (seconds one
// address may take in all, default 30, kept between 1 and 600).
struct ExternalCheckLimits {
    int fetches = 16;
    int fetchesPerHost = 2;
    int timeoutSeconds = 30;
};
ExternalCheckLimits readExternalCheckLimits(const IniFile& profile);
void writeExternalCheckLimits(IniFile& profile, const ExternalCheckLimits& limits);

// The user-visible options that the Options dialog writes, in its order.
struct OptionsValues {
    std::string htmlBrowser, htmlEditor, cssEditor;
    bool mapOfficeDocuments = false;
    bool smoothScroll = false;
    bool remapImmediate = false;
    int proxyMode = 1;
    std::string proxyAddress, proxyPort;
    int proxyBypassMode = 1;
    ExternalCheckLimits externalLimits;
};
OptionsValues readOptionsValues(const IniFile& profile, const AppSettings& settings);
void writeOptionsValues(IniFile& profile, const OptionsValues& values);

// Whether the document conversion commands are enabled: the editor's ini
// file (a bare name is looked up beside corvell.ini) has a non-empty
// "keypak_path" in its "Tessaline Pro" section.
bool conversionCommandsEnabled(const IniFile& profile, const Environment& env = processEnvironment());

// A view's font, one per settings section.
struct FontRecord {
    int height = -11, width = 0, escapement = 0, orientation = 0, weight = 400;
    int italic = 0, underline = 0, strikeout = 0, charset = 0, outprecision = 0, clipprecision = 0, quality = 0,
        pitch = 0;
    std::string faceName = "MS Sans Serif";
    unsigned long colour = 0;  // colour_high * 65536 + colour_low
};
FontRecord readFontRecord(const IniFile& profile, std::string_view section);
void writeFontRecord(IniFile& profile, std::string_view section, const FontRecord& font);

struct TabFont {
    int height = -8;
    int weight = 700;
};
TabFont readTabFont(const IniFile& profile);

// What the first activation of the main window does with a file named on
// the command line.
enum class PendingOpenAction { None, OpenProject, NewProjectFromFile };
// Text after the last "." (empty when there is none).
std::string_view fileExtension(std::string_view path);
// The document accepts a command-line file when its extension is "wsp",
// "htm", "html" or "shtml" in any letter case.
bool acceptsCommandLineFile(std::string_view path);
PendingOpenAction pendingOpenAction(std::string_view path);
// The recent-file list takes only paths whose extension is exactly "wsp".
bool acceptsRecentFile(std::string_view path);

}  // namespace corvell
