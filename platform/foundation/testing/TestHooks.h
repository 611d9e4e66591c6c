#pragma once
// Per-test set-up and tear-down shared by every test executable (called by the test main).
#include <string>

namespace fnd::testing {

// Called before each test: a fresh sandbox directory, fresh settings and defaults, a fresh world.
void beginTest(const std::string& suite, const std::string& name);
// Called after each test: stops the world's threads, drops pending work and shared instances.
void endTest();

// The current test's private temporary directory.
const std::string& testDirectory();

// Where the next tests' directories are made; empty (as at the start): the system's temporary directory.
void setTestDirectoryParent(std::string directory);

}  // namespace fnd::testing
