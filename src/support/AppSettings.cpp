/*
 * Turns the keys of an ini profile and some environment variables into plain structs, and writes
 * the dialog's values, window placement and fonts back under the same keys. Loading settles the
 * application directory first, because the defaults of several later keys are paths inside it, and
 * derives the proxy last. The Options dialog's values come partly from the loaded AppSettings and
 * partly from the profile, so loadAppSettings has to run before readOptionsValues. No state is
 * kept between calls: the profile and the environment are passed in. The functions at the end sort
 * file paths by extension.
 */
#include "support/AppSettings.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "support/Ascii.h"

namespace corvell {
namespace {

using ascii::equalNoCase;

// Readers and writers share these section names, so changing one makes the values already stored
// under the old name read as defaults.
constexpr std::string_view kApplication = "application";
constexpr std::string_view kOptions = "options";
constexpr std::string_view kHyperbolic = "hyperbolic-options";

// The variable counts only when it holds an absolute path; otherwise the fallback is put under
// HOME, or under /tmp when HOME is empty. With HOME=/home/u and ".config" the result is
// /home/u/.config.
std::filesystem::path xdgFolder(const Environment& env, std::string_view var, std::string_view fallback) {
    std::string v = env(var);
    if (!v.empty() && v.front() == '/') return v;
    std::string home = env("HOME");
    if (home.empty()) home = "/tmp";
    return std::filesystem::path(home) / std::string(fallback);
}

// A variable that is set but empty counts as unset, so an empty http_proxy still lets HTTP_PROXY
// be used.
std::string firstEnv(const Environment& env, std::string_view a, std::string_view b) {
    std::string v = env(a);
    return v.empty() ? env(b) : v;
}

// Has the side effect of creating the folder and its missing parents. The result of the creation
// is not looked at: the final test alone decides, so a folder that already exists passes and a
// plain file of that name does not. The error_code forms keep file system errors from throwing.
bool usableDirectory(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return std::filesystem::is_directory(dir, ec);
}

std::string join(std::string_view dir, std::string_view name) {
    std::string r(dir);
    if (r.empty() || r.back() != '/') r += '/';
    r += name;
    return r;
}

}  // namespace

Environment processEnvironment() {
    return [](std::string_view name) {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        // An unset variable gives null, from which a std::string must not be built.
        const char* v = std::getenv(std::string(name).c_str());
        return std::string(v ? v : "");
    };
}

std::filesystem::path settingsFilePath(const Environment& env) {
    return xdgFolder(env, "XDG_CONFIG_HOME", ".config") / "corvell" / "corvell.ini";
}

std::filesystem::path defaultApplicationDirectory(const Environment& env) {
    return xdgFolder(env, "XDG_DATA_HOME", ".local/share") / "corvell";
}

// Any mode other than 2 or 3 leaves both strings empty. Texts from the environment are cut to 260
// characters before they are used.
ProxySettings deriveProxy(const IniFile& profile, const Environment& env, const MessageSink& message) {
    ProxySettings p;
    const int mode = profile.getInt(kOptions, "proxymode", 1);
    if (mode == 2) {
        // The system's proxy setting lives in the environment here.
        std::string server = firstEnv(env, "http_proxy", "HTTP_PROXY").substr(0, 260);
        // A missing proxy is only reported: the bypass part below still runs, so a second message
        // can follow for no_proxy.
        if (server.empty()) {
            message("Failed to find registry information in http_proxy");
        } else {
            p.proxyUrl = server.find("http://") == std::string::npos ? "http://" : "";
            size_t at = server.find("http=");
            if (at != std::string::npos) {
                std::string_view rest = std::string_view(server).substr(at + 5);
                p.proxyUrl += rest.substr(0, rest.find_first_of(", ;"));
            } else {
                p.proxyUrl += server;
            }
        }
    } else if (mode == 3) {
        std::string address = profile.getString(kOptions, "proxyipaddress", "");
        if (!address.empty()) {
            p.proxyUrl = address.find("http://") != std::string::npos ? address : "http://" + address;
            std::string port = profile.getString(kOptions, "proxyport", "");
            if (!port.empty()) p.proxyUrl += ":" + port;
        }
    }
    // This depends on the mode alone, so a pattern can be set even when no proxy address was
    // found. Bypass mode 1, the default, leaves the pattern empty.
    if (mode == 2 || mode == 3) {
        const int bypass = profile.getInt(kOptions, "proxybypassmode", 1);
        if (bypass == 2) {
            std::string override = firstEnv(env, "no_proxy", "NO_PROXY").substr(0, 260);
            if (override.empty()) message("Failed to find registry information in no_proxy");
            else p.noProxyPattern = override;
        } else if (bypass == 3) {
            p.noProxyPattern = ".*.";
        }
    }
    return p;
}

LoadedSettings loadAppSettings(IniFile& profile, const std::string& startupDirectory, const Environment& env,
                               const MessageSink& message) {
    LoadedSettings r;
    AppSettings& s = r.settings;
    const std::string defaultDir = defaultApplicationDirectory(env).string();
    s.applicationDirectory = profile.getString(kApplication, "directory", defaultDir);
    // This must come before the reads below, whose defaults are built from the directory.
    // startupDirectory is taken as it is, without the same test.
    if (!usableDirectory(s.applicationDirectory)) {
        s.applicationDirectory = startupDirectory;
        profile.writeString(kApplication, "directory", startupDirectory);
    }
    // A reference, bound after the fallback, so the defaults below follow the directory finally
    // chosen.
    const std::string& dir = s.applicationDirectory;
    // Folder and name are separate keys, so either can be set alone; with neither set and /opt/app
    // as directory the path is /opt/app/tspro4.hlp.
    s.helpFilePath = join(profile.getString(kApplication, "help_dir", dir),
                          profile.getString(kApplication, "help_name", "tspro4.hlp"));
    s.htmlBrowser = profile.getString(kApplication, "html_browser", "");
    s.htmlEditor = profile.getString(kApplication, "html_editor", "");
    s.cssEditor = profile.getString(kApplication, "css_editor", join(dir, "StyleDesk.exe"));
    s.projectDirectory = profile.getString(kApplication, "project_dir", dir);
    s.templateDirectory = profile.getString(kApplication, "template_dir", "");
    s.docConversion = profile.getString(kApplication, "doc_conversion", "");
    s.docConversionOptions = profile.getString(kApplication, "doc_conversion_options", join(dir, "convopts.exe"));
    s.palettePath = profile.getString(kApplication, "palette_path", join(dir, "charpal.exe"));
    s.editorDdeName = profile.getString(kApplication, "html_dde_name", "nvkor");
    r.placement.showCommand = profile.getInt(kApplication, "window_state", 1);
    r.placement.left = profile.getInt(kApplication, "window_left", 0);
    r.placement.top = profile.getInt(kApplication, "window_top", 0);
    r.placement.right = profile.getInt(kApplication, "window_right", 640);
    r.placement.bottom = profile.getInt(kApplication, "window_bottom", 480);
    s.editorIniName = profile.getString(kApplication, "tspro_ini_name", "tspro4.ini");
    s.mapOfficeDocuments = officeFlagIsSet(profile.getString(kOptions, "scan_office_97", "false"));
    s.smoothScroll = profile.getInt(kHyperbolic, "smooth-scroll", 0) != 0;
    // The proxy is worked out only here. writeOptionsValues changes the profile alone, so a new
    // proxy mode reaches AppSettings at the next load.
    ProxySettings proxy = deriveProxy(profile, env, message);
    s.proxyUrl = proxy.proxyUrl;
    s.noProxyPattern = proxy.noProxyPattern;
    return r;
}

// A missing key leaves its view switched on, and any number but 0 counts as on. The legend's key
// is in a different section from the other three.
ViewFlags loadViewFlags(const IniFile& profile) {
    ViewFlags f;
    f.viewSiteFiles = profile.getInt(kOptions, "view site files", 1) != 0;
    f.showDuplicateLinks = profile.getInt(kOptions, "show duplicate links", 1) != 0;
    f.fullView = profile.getInt(kOptions, "full view", 1) != 0;
    f.showLegend = profile.getInt(kHyperbolic, "show-legend", 1) != 0;
    return f;
}

// These are the five keys loadAppSettings reads back; the numbers are stored without a range
// check.
void saveWindowPlacement(IniFile& profile, const WindowPlacement& p) {
    profile.writeInt(kApplication, "window_state", p.showCommand);
    profile.writeInt(kApplication, "window_left", p.left);
    profile.writeInt(kApplication, "window_top", p.top);
    profile.writeInt(kApplication, "window_right", p.right);
    profile.writeInt(kApplication, "window_bottom", p.bottom);
}

bool officeFlagIsSet(std::string_view text) { return equalNoCase(text, "true"); }
// This test minds letter case while the next one does not: for "TRUE" the dialog shows the box
// unchecked, yet remapAsksFirst is false.
bool remapImmediateShownChecked(std::string_view text) { return text == "true"; }
bool remapAsksFirst(std::string_view text) { return equalNoCase(text, "false"); }

constexpr int kMaxExternalTimeout = 600;

// The struct's own initial values serve as defaults, and stored numbers are pulled into range: a
// timeout of 0 becomes 1 and one of 900 becomes 600. The two fetch limits are not compared with
// each other.
ExternalCheckLimits readExternalCheckLimits(const IniFile& profile) {
    ExternalCheckLimits limits;
    limits.fetches = std::clamp(profile.getInt(kOptions, "external_fetches", limits.fetches), 1, 64);
    limits.fetchesPerHost =
        std::clamp(profile.getInt(kOptions, "external_fetches_per_host", limits.fetchesPerHost), 1, 64);
    limits.timeoutSeconds =
        std::clamp(profile.getInt(kOptions, "external_timeout", limits.timeoutSeconds), 1, kMaxExternalTimeout);
    return limits;
}

// Clamped again with the reader's bounds, as the caller's numbers may come from anywhere; the two
// functions must keep the same ranges.
void writeExternalCheckLimits(IniFile& profile, const ExternalCheckLimits& limits) {
    profile.writeInt(kOptions, "external_fetches", std::clamp(limits.fetches, 1, 64));
    profile.writeInt(kOptions, "external_fetches_per_host", std::clamp(limits.fetchesPerHost, 1, 64));
    profile.writeInt(kOptions, "external_timeout", std::clamp(limits.timeoutSeconds, 1, kMaxExternalTimeout));
}

// The first five values are those of the last load, the rest are read from the profile now.
// cssEditor may be a default built from the application directory; written back by
// writeOptionsValues it becomes a stored path, which no longer follows that directory.
OptionsValues readOptionsValues(const IniFile& profile, const AppSettings& s) {
    OptionsValues v;
    v.htmlBrowser = s.htmlBrowser;
    v.htmlEditor = s.htmlEditor;
    v.cssEditor = s.cssEditor;
    v.mapOfficeDocuments = s.mapOfficeDocuments;
    v.smoothScroll = s.smoothScroll;
    v.remapImmediate = remapImmediateShownChecked(profile.getString(kOptions, "remap_immediate", "false"));
    v.proxyMode = profile.getInt(kOptions, "proxymode", 1);
    v.proxyAddress = profile.getString(kOptions, "proxyipaddress", "");
    v.proxyPort = profile.getString(kOptions, "proxyport", "");
    v.proxyBypassMode = profile.getInt(kOptions, "proxybypassmode", 1);
    v.externalLimits = readExternalCheckLimits(profile);
    return v;
}

// Flags are written in lower case because remapImmediateShownChecked accepts only that spelling.
// The manual address and port are stored whatever the mode, so they survive a switch to another
// mode.
void writeOptionsValues(IniFile& profile, const OptionsValues& v) {
    profile.writeString(kApplication, "html_browser", v.htmlBrowser);
    profile.writeString(kApplication, "html_editor", v.htmlEditor);
    profile.writeString(kApplication, "css_editor", v.cssEditor);
    profile.writeString(kOptions, "scan_office_97", v.mapOfficeDocuments ? "true" : "false");
    profile.writeInt(kHyperbolic, "smooth-scroll", v.smoothScroll ? 1 : 0);
    profile.writeString(kOptions, "remap_immediate", v.remapImmediate ? "true" : "false");
    profile.writeInt(kOptions, "proxymode", v.proxyMode);
    profile.writeString(kOptions, "proxyipaddress", v.proxyAddress);
    profile.writeString(kOptions, "proxyport", v.proxyPort);
    profile.writeInt(kOptions, "proxybypassmode", v.proxyBypassMode);
    writeExternalCheckLimits(profile, v.externalLimits);
}

bool conversionCommandsEnabled(const IniFile& profile, const Environment& env) {
    std::filesystem::path name = profile.getString(kApplication, "tspro_ini_name", "tspro4.ini");
    // An absolute name is used unchanged. With HOME=/home/u, no XDG_CONFIG_HOME and no key, the
    // file is /home/u/.config/corvell/tspro4.ini.
    if (name.is_relative()) name = settingsFilePath(env).parent_path() / name;
    return !IniFile(name).getString("Tessaline Pro", "keypak_path", "").empty();
}

FontRecord readFontRecord(const IniFile& profile, std::string_view section) {
    FontRecord f;
    const bool hyperbolic = section == "hyperbolic-font";
    f.height = profile.getInt(section, "height", -11);
    f.width = profile.getInt(section, "width", 0);
    f.escapement = profile.getInt(section, "escapement", 0);
    f.orientation = profile.getInt(section, "orientation", 0);
    f.weight = profile.getInt(section, "weight", 400);
    f.italic = profile.getInt(section, "italic", 0);
    f.underline = profile.getInt(section, "underline", 0);
    f.strikeout = profile.getInt(section, "strikeout", 0);
    f.charset = profile.getInt(section, "charset", 0);
    f.outprecision = profile.getInt(section, "outprecision", 0);
    f.clipprecision = profile.getInt(section, "clipprecision", 0);
    f.quality = profile.getInt(section, "quality", 0);
    f.pitch = profile.getInt(section, "pitch", 0);
    f.faceName = profile.getString(section, "facename", "MS Sans Serif", 31);
    // The colour is kept as two numbers, joined below. The hyperbolic defaults give 255 * 65536 +
    // 65535 = 16777215 (0xFFFFFF, white); other sections default to 0, black.
    const unsigned long high = static_cast<unsigned long>(profile.getInt(section, "colour_high", hyperbolic ? 255 : 0));
    const unsigned long low = static_cast<unsigned long>(profile.getInt(section, "colour_low", hyperbolic ? 65535 : 0));
    f.colour = high * 65536 + low;
    return f;
}

void writeFontRecord(IniFile& profile, std::string_view section, const FontRecord& f) {
    profile.writeInt(section, "height", f.height);
    profile.writeInt(section, "width", f.width);
    profile.writeInt(section, "escapement", f.escapement);
    profile.writeInt(section, "orientation", f.orientation);
    profile.writeInt(section, "weight", f.weight);
    profile.writeInt(section, "italic", f.italic);
    profile.writeInt(section, "underline", f.underline);
    profile.writeInt(section, "strikeout", f.strikeout);
    profile.writeInt(section, "charset", f.charset);
    profile.writeInt(section, "outprecision", f.outprecision);
    profile.writeInt(section, "clipprecision", f.clipprecision);
    profile.writeInt(section, "quality", f.quality);
    profile.writeInt(section, "pitch", f.pitch);
    // Only the first 31 characters are stored, the same number readFontRecord passes when it reads
    // the name.
    profile.writeString(section, "facename", f.faceName.substr(0, 31));
    // The reverse of the sum in readFontRecord: 16777215 is split into 255 and 65535.
    profile.writeInt(section, "colour_high", static_cast<int>(f.colour / 65536));
    profile.writeInt(section, "colour_low", static_cast<int>(f.colour % 65536));
}

// The defaults repeat those of TabFont in the header, so a change has to be made in both places.
TabFont readTabFont(const IniFile& profile) {
    TabFont t;
    t.height = profile.getInt("tabctrl-font", "height", -8);
    t.weight = profile.getInt("tabctrl-font", "weight", 700);
    return t;
}

// The result points into path and is valid only as long as that text is. Only the last dot counts:
// "a.b.htm" gives "htm", and "a." gives an empty text.
std::string_view fileExtension(std::string_view path) {
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
}

// The extensions repeat those of pendingOpenAction; one added here alone would be accepted but
// lead to no action.
bool acceptsCommandLineFile(std::string_view path) {
    std::string_view ext = fileExtension(path);
    return equalNoCase(ext, "wsp") || equalNoCase(ext, "htm") || equalNoCase(ext, "html") || equalNoCase(ext, "shtml");
}

PendingOpenAction pendingOpenAction(std::string_view path) {
    std::string_view ext = fileExtension(path);
    if (equalNoCase(ext, "wsp")) return PendingOpenAction::OpenProject;
    if (equalNoCase(ext, "htm") || equalNoCase(ext, "html") || equalNoCase(ext, "shtml"))
        return PendingOpenAction::NewProjectFromFile;
    return PendingOpenAction::None;
}

// Letter case matters here, unlike above: "SITE.WSP" opens as a project from the command line but
// is not taken into the recent list.
bool acceptsRecentFile(std::string_view path) { return fileExtension(path) == "wsp"; }

}  // namespace corvell
