#!/bin/bash
# The frame surface check run on a small tree of its own: a frame header whose public members are
# counted (with the shapes that trip a naive count: declarations over several lines, template
# arguments with parentheses, inline bodies, nested types, comments, protected and private parts),
# at the limit and one over it; and a table of member bodies in the frame's sources, each refused as
# a forwarder to the navigation or database object or accepted.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/torvek/app/frame"
cp "$here/../check_frame_surface.sh" "$work/scripts/"
frame=$work/torvek/app/frame
limit=$(sed -n 's/^limit=\([0-9]*\)$/\1/p' "$here/../check_frame_surface.sh")
if [[ -z $limit ]]; then
    echo "FAIL: no limit= line in check_frame_surface.sh"
    exit 1
fi

# A header with n public member functions beyond the eight written out here.
header() {
    local n=$1 i
    {
        printf '#pragma once\n// class CMainFrame { void Commented(); };\nnamespace torvek {\n'
        printf 'struct Other {\n    void NotCounted();\n};\n'
        printf 'class CMainFrame : public docview::Frame, public ViewHost {\npublic:\n'
        printf '    CMainFrame();\n    ~CMainFrame() override;\n'
        printf '    CMainFrame(const CMainFrame&) = delete;\n'
        printf '    // void InAComment(int x);\n    /* void InABlock();\n       void AlsoInIt(); */\n'
        printf '    FrameNavigation& Navigation() override { return *navigation_; }\n'
        printf '    void SetOpener(std::function<void(const std::string&)> opener,\n'
        printf '                   int (*pick)(int), bool ask = true);\n'
        printf '    struct Choice {\n        int Pick() const;\n    };\n'
        printf '    using Callback = std::function<void(int)>;\n'
        printf '    bool IsBusy() const { if (busy_) { return true; } return false; }\n'
        printf '    std::function<bool(int)> Filter() const;\n'
        printf '    int value_{0};\n    std::function<void(int)> onDone_;\n'
        printf '    std::vector<int> Values() const;\n'
        for ((i = 0; i < n; ++i)); do printf '    void Member%d(int a);\n' "$i"; done
        printf 'protected:\n    void closeEvent(QCloseEvent* event) override;\n'
        printf 'private:\n    void Helper();\n    std::unique_ptr<FrameNavigation> navigation_;\n'
        printf 'public:\n    static CMainFrame* Instance();\n'
        printf '};\n}  // namespace torvek\n'
    } > "$frame/main_frame.h"
}

failed=0
# run WHAT accepted|refused [TEXT]: the check on the tree as it stands; refused means exit 1 with
# TEXT in its output.
run() {
    bash "$work/scripts/check_frame_surface.sh" > "$work/out" 2>&1
    local status=$?
    if [[ $2 == refused ]] && { ((status != 1)) || ! grep -qF -- "$3" "$work/out"; }; then
        echo "FAIL: $1 was not refused (exit $status, expected '$3')"; cat "$work/out"; failed=1
    elif [[ $2 == accepted ]] && ((status != 0)); then
        echo "FAIL: $1 was refused (exit $status)"; cat "$work/out"; failed=1
    fi
}

# The count: eight written out (constructor, destructor, Navigation, SetOpener, IsBusy, Filter,
# Values, Instance) plus the members; at the limit it passes, one over it fails.
printf 'void CMainFrame::Helper() {}\n' > "$frame/main_frame.cpp"
header $((limit - 8))
run "a header at the limit" accepted
grep -qF "CMainFrame has $limit public member functions" "$work/out" ||
    { echo "FAIL: the header at the limit was not counted as $limit"; cat "$work/out"; failed=1; }
header $((limit - 7))
run "a header one over the limit" refused "CMainFrame has $((limit + 1)) public member functions"

# Member bodies in the frame's sources: file | definition | accepted (1) or refused (0)
header 0
cases=(
    'main_frame.cpp|bool CMainFrame::GoBack() { return navigation_->GoBack(); }|0'
    'main_frame.cpp|void CMainFrame::SetAddressText(const std::string& text,\n                                bool add) {\n    navigation_->SetAddressText(text, add);\n}|0'
    'main_frame_bars.cpp|bool CMainFrame::IsDatabaseOpen() const { return databases_->IsDatabaseOpen(); }|0'
    'main_frame.cpp|void CMainFrame::Refresh() { Databases().DatabaseRefresh(); }|0'
    'main_frame.cpp|int32_t CMainFrame::Count() const noexcept { return databases_->Count(Spot(1), (2)); }|0'
    'main_frame.cpp|void CMainFrame::OnCreate() {\n    if (ready_) {\n        navigation_->ShowInitialPage();\n    }\n}|1'
    'main_frame.cpp|void CMainFrame::Open() {\n    databases_->OpenDatabase(path_, true);\n    UpdateViewBars();\n}|1'
    'main_frame.cpp|FrameNavigation& CMainFrame::Nav() { return *navigation_; }|1'
    'main_frame.cpp|void CMainFrame::Bind() { onCommand(1, [this] { navigation_->GoHome(); }); }|1'
    'main_frame.cpp|// bool CMainFrame::GoBack() { return navigation_->GoBack(); }|1'
    'main_frame.cpp|void CMainFrame::Title() { views_->Refresh(); }|1'
    'other.cpp|bool CMainFrame::GoBack() { return navigation_->GoBack(); }|1'
)
for c in "${cases[@]}"; do
    IFS='|' read -r file body accepted <<< "$c"
    rm -f "$frame"/*.cpp
    printf '#include "main_frame.h"\nnamespace torvek {\n%b\n}  // namespace torvek\n' "$body" > "$frame/$file"
    if ((accepted)); then
        run "$file: $body" accepted
    else
        run "$file: $body" refused "frame forwarder: torvek/app/frame/$file:3:"
    fi
done

# A forwarder written inline in the header is refused as well.
rm -f "$frame"/*.cpp
header 0
sed -i 's|^    static CMainFrame\* Instance();|    bool GoBack() { return navigation_->GoBack(); }|' "$frame/main_frame.h"
run "an inline forwarder in the header" refused "frame forwarder: torvek/app/frame/main_frame.h"

((failed)) && exit 1
echo "check_frame_surface_test: the limit pair, ${#cases[@]} member bodies and the inline forwarder as expected"
