/*
 * Keeps one entry per text field in a process-wide list: addThis adds to it or answers from it,
 * and the field's own REMOVED_FROM_STAGE event takes the entry out through forget. Callers receive
 * a new TextManager built from the stored format.
 */
#include "app/contents/multiLanguage/TextManager.h"

#include <algorithm>
#include <vector>

#include "platform/core/Trace.h"

namespace contents::multiLanguage {

namespace {

struct Entry {
    std::weak_ptr<platform::TextField> field;
    // Compared by address only, so it may outlive the field.
    const platform::TextField* key = nullptr;
    std::shared_ptr<TextManager> manager;
    platform::ListenerHandle removed;
};

std::vector<Entry>& registry() {
    static auto* r = new std::vector<Entry>();
    return *r;
}

void forget(const platform::TextField* key) {
    auto& r = registry();
    auto it = std::find_if(r.begin(), r.end(), [key](const Entry& e) { return e.key == key; });
    if (it == r.end()) return;
    if (auto f = it->field.lock()) f->removeEventListener(it->removed);
    r.erase(it);
}

}  // namespace

std::shared_ptr<TextManager> TextManager::addThis(const std::shared_ptr<platform::TextField>& field) {
    if (!field) return nullptr;
    auto& r = registry();
    // Dead entries go first: a new field may be allocated at a dead one's address and would
    // otherwise match its key and get its format.
    std::erase_if(r, [](const Entry& e) { return e.field.expired(); });
    for (const auto& e : r)
        if (e.key == field.get()) return std::make_shared<TextManager>(e.manager->format());
    Entry e;
    e.field = field;
    e.key = field.get();
    e.manager = std::make_shared<TextManager>(field->defaultTextFormat());
    const platform::TextField* key = field.get();
    e.removed = field->addEventListener(platform::Event::REMOVED_FROM_STAGE, [key](platform::Event& ev) {
        if (ev.target() != key) return;
        forget(key);
        platform::trace("Some fonts removed form stage now");
    });
    // Copied before the move below empties e.
    auto copy = std::make_shared<TextManager>(e.manager->format());
    r.push_back(std::move(e));
    return copy;
}

size_t TextManager::registered() {
    auto& r = registry();
    std::erase_if(r, [](const Entry& e) { return e.field.expired(); });
    return r.size();
}

void TextManager::resetForTests() {
    auto& r = registry();
    for (auto& e : r)
        if (auto f = e.field.lock()) f->removeEventListener(e.removed);
    r.clear();
}

}  // namespace contents::multiLanguage
