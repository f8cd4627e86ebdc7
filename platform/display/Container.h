#pragma once
#include <climits>

#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace platform {

// A plain container (the runtime's sprite): children, its own vector drawing under them.
class Container : public InteractiveObject {
public:
    Container() { graphics_.ownedBy(this); }
    ~Container() override;
    static std::shared_ptr<Container> create() { return std::make_shared<Container>(); }

    // Adding a child that has another parent moves it. Sends "added" (bubbling) on the child
    // and "addedToStage" to it and its descendants when this container is on the stage.
    std::shared_ptr<DisplayObject> addChild(std::shared_ptr<DisplayObject> child);
    std::shared_ptr<DisplayObject> addChildAt(std::shared_ptr<DisplayObject> child, int index);
    // Sends "removed" (bubbling) and "removedFromStage" before the child leaves.
    std::shared_ptr<DisplayObject> removeChild(const DisplayObject* child);
    std::shared_ptr<DisplayObject> removeChild(const std::shared_ptr<DisplayObject>& c) { return removeChild(c.get()); }
    std::shared_ptr<DisplayObject> removeChildAt(int index);
    void removeChildren(int begin = 0, int end = INT_MAX);

    int numChildren() const { return static_cast<int>(children_.size()); }
    std::shared_ptr<DisplayObject> getChildAt(int index) const;
    std::shared_ptr<DisplayObject> getChildByName(StringView name) const;
    int getChildIndex(const DisplayObject* child) const;  // -1 when not a child
    void setChildIndex(const DisplayObject* child, int index);
    void swapChildren(const DisplayObject* a, const DisplayObject* b);
    void swapChildrenAt(int a, int b);
    // True for this container itself and for any descendant.
    bool contains(const DisplayObject* obj) const;
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }

    // Every object (leaves and containers) under a stage point, back to front.
    std::vector<std::shared_ptr<DisplayObject>> getObjectsUnderPoint(Point stagePoint) const;

    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }

    Watched<bool, false> mouseChildren = true;
    bool buttonMode = false;
    bool useHandCursor = true;
    // The shape that takes this container's pointer hits instead of its drawing.
    class HitAreaField {
    public:
        explicit HitAreaField(const Container* owner) : owner_(owner) {}
        HitAreaField(const HitAreaField&) = delete;
        HitAreaField& operator=(const HitAreaField& o) { return *this = o.area_; }
        HitAreaField& operator=(std::shared_ptr<Container> a) {
            if (a != area_) owner_->boundsChanged();  // hit tests look for hit areas by subtree
            area_ = std::move(a);
            return *this;
        }
        Container* get() const { return area_.get(); }
        Container* operator->() const { return area_.get(); }
        Container& operator*() const { return *area_; }
        explicit operator bool() const { return static_cast<bool>(area_); }
        operator const std::shared_ptr<Container>&() const { return area_; }  // NOLINT: reads as the pointer

    private:
        const Container* owner_;
        std::shared_ptr<Container> area_;
    };
    HitAreaField hitArea{this};

    Rect contentBounds() const override { return graphics_.bounds(); }
    bool hitContent(double x, double y) const override { return graphics_.hitFill(x, y); }

    // The interactive object that takes a pointer event at this stage point, honouring
    // mouseEnabled / mouseChildren and masks; nullptr when nothing interactive is hit.
    InteractiveObject* interactiveTargetAt(Point stagePoint);

private:
    void attach(std::shared_ptr<DisplayObject> child, int index);
    std::vector<std::shared_ptr<DisplayObject>> children_;
    Graphics graphics_;
};

class Shape : public DisplayObject {
public:
    Shape() { graphics_.ownedBy(this); }
    static std::shared_ptr<Shape> create() { return std::make_shared<Shape>(); }
    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }
    Rect contentBounds() const override { return graphics_.bounds(); }
    bool hitContent(double x, double y) const override { return graphics_.hitFill(x, y); }

private:
    Graphics graphics_;
};

}  // namespace platform
