#include "testing/desktop/scenario.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

namespace torvek_testing {
namespace {

constexpr auto kScenarioBound = std::chrono::minutes(5);
// How long a sync key gets before it is sent again, and how often.
constexpr auto kSyncPatience = std::chrono::milliseconds(4000);
constexpr int kSyncAttempts = 4;
// A settled state is one two syncs this far apart agree on: an effect on a short timer (a dialog
// opened on the next turn, a click released 100 ms after its key) has come out by the second.
constexpr auto kSettleSpan = std::chrono::milliseconds(200);
// How long one step (a line after a key or a click) is waited for: a lost click or key is told
// within this, with the program's last lines, not at the scenario's bound.
constexpr auto kStepPatience = std::chrono::seconds(60);

constexpr const char* kOpenedLog = "opened.txt";

// A folder holding an "xdg-open" that only writes down what it was asked to open.
std::filesystem::path makeOpenerStandIn() {
    std::random_device random;
    const auto dir = std::filesystem::temp_directory_path() / ("torvek-opener-" + std::to_string(random()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (dir / kOpenedLog).string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return dir;
}

ProgramRun::Options withDisplay(const XSession& x, const std::filesystem::path& openerDir,
                                ProgramRun::Options options) {
    const char* path = std::getenv("PATH");
    options.environment.emplace_back("PATH", openerDir.string() + ":" + (path ? path : "/usr/bin:/bin"));
    options.environment.emplace_back("DISPLAY", x.display());
    options.environment.emplace_back("QT_QPA_PLATFORM", "xcb");
    options.environment.emplace_back("TORVEK_TEST_PROBE", "1");
    if (options.bound < kScenarioBound) options.bound = kScenarioBound;
    if (!options.patience) options.patience = kStepPatience;
    return options;
}

}  // namespace

Scenario::Scenario(XSession& x, ProgramRun::Options options)
    : x_(x), openerDir_(makeOpenerStandIn()), run_(withDisplay(x, openerDir_, std::move(options))) {}

Scenario::~Scenario() {
    std::error_code ec;
    std::filesystem::remove_all(openerDir_, ec);
}

std::vector<std::string> Scenario::opened() const {
    std::vector<std::string> entries;
    std::ifstream log(openerDir_ / kOpenedLog);
    for (std::string line; std::getline(log, line);) entries.push_back(line);
    return entries;
}

std::string Scenario::error() const {
    std::string text = !error_.empty() ? error_ : run_.error();
    // What the program said last tells where it stood.
    const auto& lines = run_.lines();
    text += "\nlast report lines:";
    for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i) text += "\n  " + lines[i].event;
    return text;
}

bool Scenario::start() {
    error_.clear();
    if (!run_.start()) return false;
    const auto window = next("window ");
    if (!window) return false;
    frame_ = seenIn(window->event);
    return true;
}

std::optional<ReportLine> Scenario::next(const std::string& prefix) {
    auto line = run_.waitForPrefix(prefix, cursor_);
    if (!line) return std::nullopt;
    // The cursor moves past the line found (the first match at or after the cursor).
    for (size_t i = cursor_; i < run_.lines().size(); ++i)
        if (run_.lines()[i].event.compare(0, prefix.size(), prefix) == 0) {
            cursor_ = i + 1;
            break;
        }
    return line;
}

std::optional<std::string> Scenario::sync() {
    // A key can be lost on its way in (a page of the web view taking the keyboard as it loads):
    // the sync key is sent again until one comes through.
    for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
        if (!x_.key("Pause")) {
            error_ = x_.error();
            return std::nullopt;
        }
        const bool lastAttempt = attempt + 1 == kSyncAttempts;
        auto line = run_.waitForPrefix("sync ", cursor_,
                                       lastAttempt ? std::nullopt : std::optional(kSyncPatience));
        if (line) {
            // Every sync line up to the one found is passed, a late answer to an earlier key too.
            for (size_t i = cursor_; i < run_.lines().size(); ++i)
                if (run_.lines()[i].event.compare(0, 5, "sync ") == 0) cursor_ = i + 1;
            return run_.lines()[cursor_ - 1].event.substr(5);
        }
        if (!run_.running()) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> Scenario::settle() {
    auto sent = std::chrono::steady_clock::now();
    auto last = sync();
    for (int i = 0; last && i < 6; ++i) {
        std::this_thread::sleep_until(sent + kSettleSpan);
        sent = std::chrono::steady_clock::now();
        auto now = sync();
        if (!now || *now == *last) return now;
        last = std::move(now);
    }
    return last;
}

bool Scenario::settlesOn(const std::string& prefix, const std::string& value, size_t from) {
    for (size_t at = from;;) {
        if (!run_.waitForPrefix(prefix + value, at) || !settle()) {
            error_ = (error_.empty() ? run_.error() : error_) + "; waiting for \"" + prefix + value +
                     "\", the program said " + saidSince(prefix, from);
            return false;
        }
        size_t last = from;
        for (size_t i = from; i < run_.lines().size(); ++i)
            if (run_.lines()[i].event.compare(0, prefix.size(), prefix) == 0) last = i;
        if (run_.lines()[last].event == prefix + value) return true;
        at = last + 1;
    }
}

std::string Scenario::saidSince(const std::string& prefix, size_t from) const {
    std::string said;
    for (size_t i = from; i < run_.lines().size(); ++i)
        if (run_.lines()[i].event.compare(0, prefix.size(), prefix) == 0)
            said += (said.empty() ? "" : ", ") + run_.lines()[i].event;
    return said.empty() ? "no \"" + prefix + "\" line" : said;
}

std::optional<std::vector<ProbeSeen>> Scenario::pressForFocus(const std::string& key) {
    const size_t mark = run_.lines().size();
    if (!x_.key(key)) {
        error_ = x_.error();
        return std::nullopt;
    }
    if (!sync()) return std::nullopt;
    std::vector<ProbeSeen> moves;
    for (size_t i = mark; i < run_.lines().size(); ++i)
        if (run_.lines()[i].event.compare(0, 6, "focus ") == 0) moves.push_back(seenIn(run_.lines()[i].event));
    return moves;
}

std::optional<ProbeSeen> Scenario::under(QPoint at) {
    if (!x_.moveTo(at) || !x_.key("shift+Pause")) {
        error_ = x_.error();
        return std::nullopt;
    }
    const auto line = next("under ");
    if (!line) return std::nullopt;
    return seenIn(line->event);
}

bool Scenario::focusFrame() {
    const QRect r = frame_.rect;
    if (!x_.click({r.center().x(), r.bottom() - 6})) {
        error_ = x_.error();
        return false;
    }
    return sync().has_value();
}

std::vector<std::string> Scenario::menuTexts(const std::string& event) {
    std::vector<std::string> texts;
    const size_t blank = event.find(' ', 5);
    if (blank == std::string::npos) return texts;
    const std::string rest = event.substr(blank + 1);
    for (size_t from = 0; from <= rest.size();) {
        const size_t bar = rest.find('|', from);
        texts.push_back(rest.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    return texts;
}

ProbeSeen Scenario::seenIn(const std::string& event) {
    const auto words = probeWords(event);
    ProbeSeen seen;
    if (words.size() < 2) return seen;
    seen.className = words[1];
    if (words[0] == "under" && words[1] == "-") return {};
    if ((words[0] == "focus" || words[0] == "under") && words.size() >= 7) {
        seen.name = words[2];
        seen.rect = probeRect(words, 3);
        for (size_t i = 7; i < words.size(); ++i) seen.text += (i > 7 ? " " : "") + words[i];
    } else if (words[0] == "window" && words.size() >= 6) {
        seen.rect = probeRect(words, 2);
        for (size_t i = 6; i < words.size(); ++i) seen.name += (i > 6 ? " " : "") + words[i];
    }
    return seen;
}

}  // namespace torvek_testing
