#pragma once
// The backend of the binary Office formats (.doc .ppt .xls): it reads and
// changes their hyperlinks through LibreOffice, by way of office_helper.py
// run with Debian's python3 and its uno module.
//
// The helper (and the LibreOffice it starts) is started on the first call
// and kept for the life of the object: starting costs seconds, a call on a
// running helper tens of milliseconds. One object serves the whole program.
// Calls are serialised, so any thread may call (the scanner reads from its
// worker, the GUI writes). A call that takes longer than the time-out, or a
// helper that ended, answers false; the helper is then ended and the next
// call starts a fresh one.
//
// Where LibreOffice or python3-uno is missing, available() is false and
// every call answers false with "Office not available", starting nothing.
#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "office/OfficeBackend.h"

namespace corvell {

// The helper script: $CORVELL_OFFICE_HELPER when set, else
// <program folder>/../share/corvell/office_helper.py when it exists, else the
// copy in the source tree this build was made from.
std::string defaultOfficeHelperPath();

class LibreOfficeBackend : public OfficeBackend {
public:
    explicit LibreOfficeBackend(std::string helperPath = defaultOfficeHelperPath(),
                                std::chrono::milliseconds callTimeout = std::chrono::seconds(60));
    ~LibreOfficeBackend() override;
    LibreOfficeBackend(const LibreOfficeBackend&) = delete;
    LibreOfficeBackend& operator=(const LibreOfficeBackend&) = delete;

    // Names ending in ".doc", ".ppt" or ".xls" (lower case).
    bool handles(const std::string& path) const override;
    bool readLinks(const std::string& path, std::vector<OfficeHyperlink>& links, std::string* error) override;
    bool writeAddresses(const std::string& path, const std::vector<std::optional<std::string>>& addresses,
                        std::string* error) override;
    bool addLink(const std::string& path, const std::string& text, const OfficeHyperlink& link,
                 std::string* error) override;

    // Whether LibreOffice (soffice on PATH or in /usr/lib/libreoffice) and
    // python3's uno module are here. Found out once, on the first question.
    bool available();

    // Seconds the last start of the helper took until LibreOffice answered;
    // 0 before any start.
    double lastStartSeconds() const;

private:
    bool call(const nlohmann::json& request, nlohmann::json& reply, std::string* error);
    bool start(std::string* error);
    void stop(bool ask);
    void endOffice();
    bool sendLine(const std::string& line, std::chrono::steady_clock::time_point deadline);
    bool readLine(std::string& line, std::chrono::steady_clock::time_point deadline);

    const std::string m_helperPath;
    const std::chrono::milliseconds m_timeout;

    mutable std::mutex m_lock;
    // All below guarded by m_lock.
    std::optional<bool> m_available;
    pid_t m_pid = -1;
    int m_socket = -1;
    std::string m_buffer;
    pid_t m_officeGroup = -1;
    std::string m_profile;
    double m_startSeconds = 0;
};

}  // namespace corvell
