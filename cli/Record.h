#pragma once
// What a command prints for one thing (a file, the settop, a recording): ordered fields,
// shown as "key: value" lines for people or as one JSON object for scripts.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace revazavu::cli {

class Record {
public:
    void text(std::string key, std::string value);
    void number(std::string key, int64_t value);
    void flag(std::string key, bool value);

    void printLines(std::FILE* out) const;
    std::string json() const;

private:
    struct Field {
        std::string key;
        std::string value;
        bool quoted = true;
    };
    std::vector<Field> m_fields;
};

// `records` as a JSON array, one object per record.
void PrintJsonArray(std::FILE* out, const std::vector<Record>& records);

// A JSON string literal of `text` (control bytes escaped; other bytes kept as they are).
std::string JsonString(const std::string& text);

} // namespace revazavu::cli
