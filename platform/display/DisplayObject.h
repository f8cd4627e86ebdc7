#pragma once
// Retained display list. Objects are shared (std::shared_ptr) because the app refers to
// them from many places; a container owns its children, a child's parent is a back-pointer.
#include <array>
#include <memory>
#include <variant>
#include <vector>

#include "platform/display/DisplayVersion.h"
#include "platform/display/Geometry.h"
#include "platform/events/EventDispatcher.h"

typedef struct _cairo cairo_t;

namespace platform {

class Container;
class Stage;

struct BlurFilter {
    double blurX = 4, blurY = 4;
    int quality = 1;
};
// 4x5 matrix over (r, g, b, a, 1), channels 0..255 as in the runtime.
struct ColorMatrixFilter {
    std::array<double, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};
using Filter = std::variant<BlurFilter, ColorMatrixFilter>;

class DisplayObject : public EventDispatcher {
public:
    ~DisplayObject() override;

    template <class T = DisplayObject> std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

    const String& name() const { return name_; }
    void setName(String n) { name_ = std::move(n); }

    Container* parent() const { return parent_; }
    Stage* stage() const;
    // Moves whenever any object gains or loses a parent, or a container restacks its children:
    // what was found by walking the display list stays true while it stands still.
    static uint64_t parentChanges() { return parentChanges_; }
    // The topmost container below the stage (the document clip), or the top of a detached tree.
    DisplayObject* root() const;

    double x() const { return x_; }
    double y() const { return y_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    double rotation() const { return rotation_; }  // degrees, -180..180
    double alpha() const { return alpha_; }
    bool visible() const { return visible_; }
    void setX(double v);
    void setY(double v);
    void setScaleX(double v);
    void setScaleY(double v);
    void setRotation(double degrees);
    void setAlpha(double v) { placeTo(alpha_, v); }
    virtual void setVisible(bool v) {
        if (visible_ == v) return;
        visible_ = v;
        placeChanged(false);
    }

    // Size of the bounds in the parent's space; setting it changes the scale unless a kind of
    // object gives its height another meaning.
    double width() const;
    double height() const;
    void setWidth(double w);
    virtual void setHeight(double h);

    const std::shared_ptr<DisplayObject>& mask() const { return mask_; }
    void setMask(std::shared_ptr<DisplayObject> m);
    bool isMask() const { return maskOf_ != nullptr; }

    const std::vector<Filter>& filters() const { return filters_; }
    void setFilters(std::vector<Filter> f) {
        filters_ = std::move(f);
        boundsChanged();
        lookChanged();
    }
    bool cacheAsBitmap = false;

    // Local transform (position, scale, rotation) and the one up to the stage's design space.
    Matrix matrix() const;
    void setMatrix(const Matrix& m);
    Matrix concatenatedMatrix() const;

    // Bounds in the coordinate space of `space` (nullptr = own space).
    Rect getBounds(const DisplayObject* space) const;
    Rect getBounds(const std::shared_ptr<DisplayObject>& space) const { return getBounds(space.get()); }
    // Bounds of the drawing and all children mapped through toSpace (from this object's own
    // space); an object that draws nothing gives an empty rectangle at its mapped origin.
    Rect boundsIn(const Matrix& toSpace) const;
    Point localToGlobal(Point p) const;
    Point globalToLocal(Point p) const;
    // Pointer position in this object's coordinates.
    double mouseX() const;
    double mouseY() const;

    // Stage coordinates. With shapeFlag the filled area counts, else the bounds.
    bool hitTestPoint(double stageX, double stageY, bool shapeFlag = false) const;
    bool hitTestObject(const DisplayObject& other) const;
    // Filled area of this object or a descendant (not masks) under a stage point, given this
    // object's concatenated matrix; honours masks, and visibility when asked.
    bool hitShapeAt(Point stagePoint, const Matrix& concatenated, bool honourVisible) const;

    // Own drawing, in local coordinates, without children.
    virtual Rect contentBounds() const { return {}; }
    // Own drawing hit by a local point (filled area; alpha-0 fills count).
    virtual bool hitContent(double, double) const { return false; }

    EventDispatcher* parentDispatcher() const override;

    // Objects whose drawing is neither vector graphics nor a bitmap (text fields, video,
    // native-view snapshots) draw themselves here, in local coordinates, after the renderer
    // has set up the transform, clip and alpha group.
    virtual bool drawsItself() const { return false; }
    virtual void drawSelf(cairo_t*) const {}

    // Called once the object and the children that its artwork places on frame 1 exist:
    // the body of a linked class's constructor goes here, since C++ base constructors run
    // before the artwork's children are built.
    virtual void onConstructed() {}

    // Timeline bookkeeping: once code sets the transform, the timeline stops animating it.
    bool transformScripted() const { return transformScripted_; }
    void setTransformByTimeline(const Matrix& m, double alpha);
    void setTransformByTimeline(double x, double y, double scaleX, double scaleY, double rotation, double alpha);
    int timelineDepth = 0;  // depth of the placement that made it, 0 = added by code

    // Moves the display version when a change to this object can show: it is on a stage
    // with itself (ofSelf) and every ancestor visible, or it or an ancestor masks something.
    // A hidden or detached subtree (a closed viewer's spinner) may animate for free.
    // Main thread only (it walks the parents); other threads call displayChanged().
    void lookChanged(bool ofSelf = true) const {
        contentChanged();
        if (canShowChanges(ofSelf)) detail::objectChanged();
    }
    // The drawing of this subtree changed: it and its ancestors (and what a mask among them
    // masks) count a new content version, which pixels kept of them are checked against.
    // Their own place and alpha are not content: a subtree that only moves or fades keeps it.
    void contentChanged() const;
    uint64_t contentVersion() const { return content_; }
    // Unique for the process's life: tells a new object from an old one at the same address.
    uint64_t serial() const { return serial_; }
    bool canShowChanges(bool ofSelf = true) const;

    // The extent of this object's drawing or children changed (not its own transform): the
    // bounds kept for it and every ancestor are measured again when next asked. Objects whose
    // contentBounds() changes call it, as the built-in ones do.
    void boundsChanged() const;
    // Every object's kept bounds are measured again (a change whose owners are not known, such
    // as a shared bitmap disposed). Safe from any thread.
    static void allBoundsChanged() { boundsEpoch_.fetch_add(1, std::memory_order_acq_rel); }
    // Own bounds of the subtree (its drawing and all descendants, in its own space), kept from
    // frame to frame; `any` is false when nothing in it draws. `filtered`: a filter somewhere
    // in it may spread its drawing beyond those bounds. `hitAreas`: a container in it has a
    // hit area, which may lie anywhere.
    struct SubtreeBounds {
        Rect rect;
        bool any = false;
        bool filtered = false;
        bool hitAreas = false;
        // Of a container with many children: each child's bounds in this object's space, in
        // child order, for skipping the ones off the screen without visiting them. `bounded`:
        // the child draws nothing beyond them (no filter, and some extent).
        struct Piece {
            Rect rect;
            bool bounded = false;
        };
        std::vector<Piece> pieces;
    };
    // Whether a stage point lies within the subtree's bounds under `concatenated`: nothing
    // outside them can be hit (hit areas aside).
    bool mayContain(Point stagePoint, const Matrix& concatenated) const;
    const SubtreeBounds& subtreeBounds() const;

protected:
    DisplayObject();
    // Sets a field that shows; the display version moves only when the value does.
    template <class T> void changeTo(T& field, const T& v) {
        if (field == v) return;
        field = v;
        lookChanged();
    }
    // The same for this object's place and alpha, which its ancestors show.
    template <class T> void placeTo(T& field, const T& v) {
        if (field == v) return;
        field = v;
        placeChanged();
    }
    void placeChanged(bool ofSelf = true) const;

private:
    friend class Container;
    friend class Stage;
    // The transform changed: the parent's kept bounds no longer hold, this object's own do.
    void moved() const;
    void markScripted() { transformScripted_ = true; }
    void setParent(Container* p) {
        parent_ = p;
        ++parentChanges_;
    }
    static inline uint64_t parentChanges_ = 0;
    void applyMatrix(const Matrix& m);

    String name_;
    Container* parent_ = nullptr;
    double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, rotation_ = 0, alpha_ = 1;
    Matrix skew_;  // only for matrices that are not plain scale/rotate (set through setMatrix)
    bool hasSkew_ = false;
    bool visible_ = true;
    bool transformScripted_ = false;
    std::shared_ptr<DisplayObject> mask_;
    DisplayObject* maskOf_ = nullptr;
    std::vector<Filter> filters_;
    struct Kept : SubtreeBounds {
        bool valid = false;
        uint64_t epoch = 0;
    };
    mutable Kept kept_;
    mutable uint64_t content_ = 0;
    const uint64_t serial_ = nextSerial();
    static uint64_t nextSerial() {
        static std::atomic<uint64_t> n{0};
        return n.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    static inline std::atomic<uint64_t> boundsEpoch_{1};
};

class InteractiveObject : public DisplayObject {
public:
    // Pointer answers kept against the display counter (what covers a native view) see it change.
    Watched<bool, false> mouseEnabled = true;
    bool doubleClickEnabled = false;
    bool tabEnabled = false;

protected:
    InteractiveObject() = default;
};

template <class T, class... A> std::shared_ptr<T> make(A&&... args) {
    auto p = std::make_shared<T>(std::forward<A>(args)...);
    return p;
}

}  // namespace platform
