#pragma once
// Journalling into memory with the journal flag at a given value, for one
// test.

#include "platform/kernel/journal.hpp"

namespace kernel_test {

class journal_scope {
  public:
    explicit journal_scope(int flag) : previous_(CJPushLevel::m_chk_jrnl_flag.load()) {
        CJPushLevel::m_chk_jrnl_flag = flag;
        journal_output::use_memory();
    }
    ~journal_scope() {
        journal_output::close();
        CJPushLevel::m_chk_jrnl_flag = previous_;
    }
    journal_scope(const journal_scope&) = delete;
    journal_scope& operator=(const journal_scope&) = delete;

  private:
    int previous_;
};

}  // namespace kernel_test
