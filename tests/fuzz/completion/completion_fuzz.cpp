// libFuzzer target: the completion of a typed text over a walk of names,
// built natively under the sanitizers. The input is the line's room (two
// bytes, cut to 2,048), the typed text's length (one byte), the text, then
// the names, each a length byte and its bytes. The line and the
// completion's block are each exactly `room` bytes, every name a block of
// its own size, so a write or read past any of them is caught; the line,
// which the completion only reads, must come back unchanged. The
// outcome is held against a plain model of the rule: the names beginning
// with the text, or when none does, those holding it; and the record settled
// for a Tab right after against the model on the line the first one left.
#include "app/completion.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Model {
    std::string line;
    bool several = false;
    std::vector<bool> candidate;
};

Model model(const std::string& typed, const std::vector<std::string>& names, uint32_t room) {
    Model m;
    m.candidate.assign(names.size(), false);
    if (typed.find(' ') != std::string::npos) {
        m.line = typed;
        return m;
    }
    size_t begins = 0, holds = 0, first_holding = 0;
    for (size_t i = 0; i < names.size(); i++)
        if (!names[i].empty() && names[i].compare(0, typed.size(), typed) == 0 &&
            names[i].size() >= typed.size())
            m.candidate[i] = true, begins++;
    if (begins) {
        std::string common;
        bool first = true;
        for (size_t i = 0; i < names.size(); i++) {
            if (!m.candidate[i]) continue;
            std::string rest = names[i].substr(typed.size(), room - typed.size());
            if (first) {
                common = rest;
                first = false;
            } else {
                size_t n = 0;
                while (n < common.size() && n < rest.size() && common[n] == rest[n]) n++;
                common.resize(n);
            }
        }
        m.line = typed + common;
        m.several = begins >= 2;
        return m;
    }
    m.line = typed;
    if (typed.empty()) return m;
    for (size_t i = 0; i < names.size(); i++)
        if (names[i].find(typed) != std::string::npos) {
            if (holds++ == 0) first_holding = i;
            m.candidate[i] = true;
        }
    if (holds == 1) m.line = names[first_holding].substr(0, room);
    m.several = holds >= 2;
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint32_t room = ((uint32_t)data[0] | (uint32_t)data[1] << 8) % 2049;
    size_t typed_size = data[2];
    size_t at = 3;
    if (size - at < typed_size) return 0;
    std::string typed((const char*)data + at, typed_size);
    at += typed_size;
    std::vector<std::string> names;
    while (at < size) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        names.emplace_back((const char*)data + at, n);
        at += n;
    }
    if (typed.size() > room) typed.resize(room);

    std::unique_ptr<char[]> line(new char[room ? room : 1]);
    std::unique_ptr<char[]> block(new char[room ? room : 1]);
    memcpy(line.get(), typed.data(), typed.size());
    Completion completion;
    completion_begin(&completion, line.get(), (uint32_t)typed_size, room, block.get());
    for (const std::string& name : names) {
        std::unique_ptr<char[]> name_block(new char[name.size() ? name.size() : 1]);
        memcpy(name_block.get(), name.data(), name.size());
        completion_take(&completion, name_block.get(), (uint32_t)name.size());
    }
    if (std::string(line.get(), typed.size()) != typed) abort();
    uint32_t added = 0;
    bool replace = false;
    const char* bytes = completion_addition(&completion, &added, &replace);
    if (bytes != block.get()) abort();
    uint32_t kept = replace ? 0 : (uint32_t)typed.size();
    if (added > room - kept) abort();
    std::string after = typed.substr(0, kept) + std::string(bytes, added);
    Model m = model(typed, names, room);
    if (after != m.line) abort();
    if (completion_several(&completion) != m.several) abort();
    for (size_t i = 0; i < names.size(); i++) {
        std::unique_ptr<char[]> name_block(new char[names[i].size() ? names[i].size() : 1]);
        memcpy(name_block.get(), names[i].data(), names[i].size());
        if (completion_is_candidate(&completion, name_block.get(), (uint32_t)names[i].size()) !=
            m.candidate[i])
            abort();
    }

    // A Tab right after: the settled record against a walk over the new
    // line, which the line here takes whole, as the prompt's does.
    memcpy(line.get(), after.data(), after.size());
    if (!completion_settle(&completion, (uint32_t)after.size())) return 0;
    Model again = model(after, names, room);
    if (again.line != after) abort(); // a walk would add nothing
    completion_addition(&completion, &added, &replace);
    if (added != 0 || replace) abort();
    if (completion_several(&completion) != again.several) abort();
    for (size_t i = 0; i < names.size(); i++)
        if (completion_is_candidate(&completion, names[i].data(), (uint32_t)names[i].size()) !=
            again.candidate[i])
            abort();
    return 0;
}
