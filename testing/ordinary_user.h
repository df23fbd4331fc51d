#pragma once
// Running one test as an ordinary user. The super-user passes every file permission check, so a test
// whose failure path needs a read-only file, folder or store would, run as root, pass without ever
// reaching that path. Such a test starts with
//
//     TORVEK_RUN_AS_ORDINARY_USER();
//
// Run by root, that runs the same test again in a child process as "nobody" (uid and gid 65534, no
// supplementary groups), with its own data root, HOME and TMPDIR in a folder that user owns, reports
// the child's failures as the test's and returns; the child's output appears in the test's. Run by
// anyone else, it does nothing and the test goes on. Where "nobody" cannot reach the test program
// (a build under a private folder such as /root), the child keeps uid 0 but runs without any
// capability, which makes the permission checks bite all the same. Needs setpriv (util-linux).
namespace torvek_testing {

// Whether this process just ran the current test in an ordinary user's child (the test then returns);
// false when the test is to run here.
bool ranAsOrdinaryUser();

// The user id the child runs as.
inline constexpr unsigned kOrdinaryUserId = 65534;

}  // namespace torvek_testing

#define TORVEK_RUN_AS_ORDINARY_USER() \
    if (::torvek_testing::ranAsOrdinaryUser()) return
