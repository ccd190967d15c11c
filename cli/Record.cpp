/*
 * Keeps fields in the order they were added. Numbers and flags are stored already formatted and
 * written unquoted in JSON; texts go through JsonString. A key added twice appears twice, in the
 * lines and in the object.
 */
#include "cli/Record.h"

namespace revazavu::cli {

void Record::text(std::string key, std::string value) {
    m_fields.push_back({std::move(key), std::move(value), true});
}

void Record::number(std::string key, int64_t value) {
    m_fields.push_back({std::move(key), std::to_string(value), false});
}

void Record::flag(std::string key, bool value) {
    m_fields.push_back({std::move(key), value ? "true" : "false", false});
}

void Record::printLines(std::FILE* out) const {
    for (const Field& field : m_fields)
        std::fprintf(out, "%s: %s\n", field.key.c_str(), field.value.c_str());
}

std::string Record::json() const {
    std::string out = "{";
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& field = m_fields[i];
        out += (i ? ", " : "") + JsonString(field.key) + ": ";
        out += field.quoted ? JsonString(field.value) : field.value;
    }
    return out + "}";
}

void PrintJsonArray(std::FILE* out, const std::vector<Record>& records) {
    std::fputs("[", out);
    for (size_t i = 0; i < records.size(); ++i)
        std::fprintf(out, "%s\n  %s", i ? "," : "", records[i].json().c_str());
    std::fputs(records.empty() ? "]\n" : "\n]\n", out);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace revazavu::cli
