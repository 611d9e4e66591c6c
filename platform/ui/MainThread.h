#pragma once
// Every UI call belongs on the main thread. A call made from another thread is a programming error: it is
// logged and thrown as std::logic_error, so a test that lets a worker touch the UI fails at once.
namespace ui {

void requireMainThread(const char* what);

}  // namespace ui
