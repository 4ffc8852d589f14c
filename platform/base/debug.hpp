#pragma once
// Debug modules and the debug file.
//
// A module_debug is registered at load by name and carries an integer level
// that code reads to decide whether to write trace lines. The debug file is
// stderr by default; tests redirect it.

#include <cstdio>
#include <vector>

class module_debug {
  public:
    explicit module_debug(const char* name);
    ~module_debug();
    module_debug(const module_debug&) = delete;
    module_debug& operator=(const module_debug&) = delete;

    const char* name() const { return name_; }
    int level() const { return level_; }
    void set_level(int level) { level_ = level; }

  private:
    const char* name_;
    int level_ = 0;
};

module_debug* find_debug_module(const char* name);
// Sets the level of a module by name; false when none has that name.
bool set_debug_level(const char* name, int level);
// Registered modules in registration order.
std::vector<const module_debug*> all_debug_modules();

FILE* debug_file();
void set_debug_file(FILE* file);  // null restores stderr

// Formatted output to the debug file, and to any file (the journal's).
void debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qor_fprintf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
