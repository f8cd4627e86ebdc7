#include "platform/render/Backdrop.h"

#include <cstring>

#include "platform/display/Container.h"
#include "platform/display/DisplayVersion.h"
#include "platform/display/Stage.h"
#include "platform/render/Paths.h"

namespace platform::render {

namespace {

constexpr int kMaxDepth = 8;

// A container drawn straight onto the target, its children in turn.
const Container* plainContainer(const DisplayObject* o) {
    if (!o || o->drawsItself() || !o->visible() || o->isMask() || !(o->alpha() >= 1) || o->mask() ||
        !o->filters().empty())
        return nullptr;
    return dynamic_cast<const Container*>(o);
}

}  // namespace

// A container comes before what it holds: a change somewhere in it may lie before anything
// inside it.
bool Backdrop::before(const std::vector<size_t>& a, const std::vector<size_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return a.size() < b.size();
}

Backdrop::Seen Backdrop::seen(const DisplayObject& o) const {
    Seen s;
    s.serial = o.serial();
    s.content = o.contentVersion();
    s.m = o.matrix();
    s.alpha = o.alpha();
    s.visible = o.visible();
    if (auto* c = dynamic_cast<const Container*>(&o)) s.graphics = c->graphics().version();
    return s;
}

bool Backdrop::into(const Container& c, int depth) {
    if (kids_.size() <= size_t(depth)) kids_.resize(depth + 1);
    auto& now = kids_[depth];
    now.clear();
    for (const auto& ch : c.children()) now.push_back(ch.get());
    const size_t n = now.size();
    // The first child that is not the one there in the last frame, or not as it was then.
    size_t first = n, moved = n;
    bool onlyInside = false;
    {
        auto& was = seen_[&c].kids;
        for (size_t k = 0; k < n && first == n; ++k)
            if (k >= was.size() || was[k] != now[k]) first = k;
        if (first == n && was.size() != n) first = n + 1;  // gone from its end
        was = now;
    }
    for (size_t k = 0; k < n; ++k) {
        if (!now[k]) continue;
        const Seen s = seen(*now[k]);
        Seen& e = seen_[now[k]];
        if (!(e == s) && moved == n) {
            moved = k;
            onlyInside = e.serial == s.serial && e.m == s.m && e.alpha == s.alpha && e.visible == s.visible &&
                         e.graphics == s.graphics;
        }
        e.serial = s.serial;
        e.content = s.content;
        e.graphics = s.graphics;
        e.m = s.m;
        e.alpha = s.alpha;
        e.visible = s.visible;
    }
    const size_t k = std::min(first, moved);
    if (k >= n) return false;
    ops_ += int(c.graphics().paths().size());
    for (size_t j = 0; j < k && ops_ < kMinOps; ++j)
        if (now[j]) ops_ += drawOps(*now[j], kMinOps);
    at_.push_back(k);
    path_.push_back(now[k]);
    // Into a plain container that only changed inside, when it stood there in the last frame.
    if (k < first && onlyInside && depth < kMaxDepth)
        if (const Container* sub = plainContainer(now[k])) into(*sub, depth + 1);
    return true;
}

void Backdrop::survey(const Stage& stage, const Matrix& base, int w, int h) {
    keepAt_ = nullptr;
    at_.clear();
    path_.assign(1, &stage);
    ops_ = 0;
    const Key key{&stage, w, h, base, stage.color, stage.graphics().version(), looseChangesVersion()};
    const bool sameKey = key == key_;
    key_ = key;
    const bool changed = into(stage, 0);
    valid_ = valid_ && sameKey && !(changed && before(at_, keptAt_));
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (!changed || bytes > kMaxBytes) return;
    // A new image where the change now lies, when what comes before is worth it.
    if (valid_ && !before(keptAt_, at_)) return;
    if (ops_ >= kMinOps && !(valid_ && ops_ < keptOps_ + kMinOps)) keepAt_ = path_.back();
}

void Backdrop::keep(const uint32_t* target) {
    const size_t n = size_t(key_.w) * size_t(key_.h);
    pixels_.resize(n);
    std::memcpy(pixels_.data(), target, n * 4);
    keptAt_ = at_;
    keptOps_ = ops_;
    valid_ = true;
    keepAt_ = nullptr;
}

bool Backdrop::skipPath(const Stage& stage, std::vector<const DisplayObject*>& path) const {
    path.assign(1, &stage);
    for (size_t at : keptAt_) {
        auto* c = dynamic_cast<const Container*>(path.back());
        if (!c || at >= c->children().size() || !c->children()[at]) return false;
        path.push_back(c->children()[at].get());
    }
    return path.size() > 1;
}

void Backdrop::copy(uint32_t* target) const {
    std::memcpy(target, pixels_.data(), pixels_.size() * 4);
}

void Backdrop::drop() {
    valid_ = false;
    keepAt_ = nullptr;
}

}  // namespace platform::render
