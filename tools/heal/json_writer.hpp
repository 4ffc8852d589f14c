#pragma once
// One flat JSON object on one line, written key by key.

#include <ostream>
#include <string>
#include <vector>

namespace heal_cli {

class json_object {
  public:
    explicit json_object(std::ostream& out) : out_(out) { out_ << '{'; }
    ~json_object() { out_ << "}\n"; }
    json_object(const json_object&) = delete;
    json_object& operator=(const json_object&) = delete;

    void field(const char* key, const std::string& value);
    void field(const char* key, int value);
    void field(const char* key, double value);
    void null_field(const char* key);
    void field(const char* key, const std::vector<std::string>& values);
    // A value already written as JSON.
    void raw_field(const char* key, const std::string& json);

  private:
    void key(const char* name);

    std::ostream& out_;
    bool first_ = true;
};

// The text as a JSON string literal, quotes included.
std::string json_string(const std::string& text);

}  // namespace heal_cli
