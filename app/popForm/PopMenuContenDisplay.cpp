/*
 * Lays out the body of a pop-up from one request and turns taps into events. onConstructed
 * measures the artwork and must run first, since setUp does nothing before it. Each setUp tears
 * down the previous layout, then stacks the message, an optional display object, the fields and
 * the buttons down one running cursor, and wraps the result in a ScrollDX whose window is the area
 * clip. Taps leave as PopMenuEvent objects dispatched on the body, carrying values read from the
 * live fields at that moment. The extra window height and the kept scroll offset are file-level,
 * so all bodies share them.
 */
#include "app/popForm/PopMenuContenDisplay.h"

#include <algorithm>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/ScrollDX.h"
#include "app/UnicodeStatic.h"
#include "app/popForm/PopButton.h"
#include "app/popForm/PopField.h"
#include "app/popForm/PopFieldBoolean.h"
#include "app/popForm/PopFieldDate.h"
#include "app/popForm/PopFieldTime.h"
#include "app/popForm/PopMenuEvent.h"
#include "app/popForm/PopMenuFieldTypes.h"
#include "app/popForm/PopMenuFields.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

namespace popForm {

using platform::DisplayObject;
using platform::Event;
using platform::MouseEvent;
using platform::Rect;
using platform::String;

namespace {

// Runs during static initialisation, so the class can be found under its artwork name before any
// body is created.
const bool registered = [] {
    platform::ClassRegistry::instance().add<PopMenuContenDisplay>(u"popForm.PopMenuContenDisplay");
    return true;
}();

constexpr const char16_t* kButtonClass = u"popForm.PopButton";
constexpr const char16_t* kFieldClass = u"popForm.PopField";

// Class-level: the extra scroll-window height of every body, and the kept scroll offset.
double gMoreHeight = 0;
// Rewritten by each setUp that reaches the scroll step, so it carries no position from one body to
// another.
double gKeptOffset = 0;

}  // namespace

PopMenuContenDisplay::PopMenuContenDisplay() = default;
// The scroller works on this clip, so it is unloaded before the clip goes.
PopMenuContenDisplay::~PopMenuContenDisplay() {
    if (scroller_) scroller_->unLoad();
}

// Takes class names and sizes from the placed artwork, then empties it for layout. The order
// matters: samples leave before the final height is taken, and the area is measured before its
// scale is reset.
void PopMenuContenDisplay::onConstructed() {
    constructed_ = true;
    // 1. The button class from the sample, which then goes.
    buttonClass_ = kButtonClass;
    fieldClass_ = kFieldClass;
    // Walks a copy of the child list, because removeChild changes the real one during the loop.
    for (auto& child : std::vector(children())) {
        if (auto* sample = dynamic_cast<PopButton*>(child.get())) {
            // An unregistered sample gives an empty name, and the default button class then stays
            // in force. With several samples, the last registered one wins.
            String name = platform::ClassRegistry::instance().nameOf(sample);
            if (!name.empty()) buttonClass_ = name;
            removeChild(sample);
        } else if (auto* field = dynamic_cast<PopField*>(child.get())) {
            String name = platform::ClassRegistry::instance().nameOf(field);
            if (!name.empty()) fieldClass_ = name;
            removeChild(field);
        }
    }
    // 2.
    scrollTop_ = y();
    // 3. The area.
    area_ = Obj::get(u"maxArea_mc", this);
    mainTxt_ = Obj::get<platform::TextField>(u"main_txt", this);
    if (!area_ || !mainTxt_)
        throw platform::TextError(
            u"The pop-up body (popForm.PopMenuContenDisplay) needs its message field main_txt and its area "
            u"clip "
            u"maxArea_mc.\n\n");
    // Width and height are read while the artwork's scale still applies. Resetting the scale first
    // would lose the size the designer gave the clip.
    areaW_ = area_->width();
    areaH_ = area_->height();
    area_->setScaleX(1);
    area_->setScaleY(1);
    if (auto* box = dynamic_cast<platform::Container*>(area_.get())) {
        box->removeChildren();
        box->graphics().clear();
        box->graphics().beginFill(0xFFFFFF, 0);
        // The rectangle is centred on x and starts at y 0, which is the coordinate frame the
        // column and the stripes use too. Alpha 0 keeps it invisible while it still gives the clip
        // its measured size.
        box->graphics().drawRect(-areaW_ / 2, 0, areaW_, areaH_);
        box->graphics().endFill();
    }
    // 4. The message field.
    minMessageHeight_ = mainTxt_->height();
    // Anything but a tablet gets larger message text: ylist is added to the format's size, or to
    // 12 when the format has none. It is set as the default format before any text arrives.
    if (!DevicePrefrence::isTablet()) {
        auto format = mainTxt_->defaultTextFormat();
        format.size = format.size.value_or(12) + ylist;
        mainTxt_->setDefaultTextFormat(format);
    }
    mainTxt_->setText(u"");
    // 5.
    height0_ = height();
}

// Tries the current artwork first, then the class registry, and returns null when neither knows
// the class. An object from the registry gets its onConstructed call here.
std::shared_ptr<DisplayObject> PopMenuContenDisplay::make(const String& cls) const {
    std::shared_ptr<DisplayObject> made;
    if (auto& art = platform::Artwork::current()) made = art->createByClass(cls);
    if (!made) {
        made = platform::ClassRegistry::instance().create(cls);
        if (made) made->onConstructed();
    }
    return made;
}

// Does not return null: if the class is unknown or makes something other than a PopButton, a plain
// PopButton takes its place.
std::shared_ptr<PopButton> PopMenuContenDisplay::makeButton() const {
    auto made = make(buttonClass_);
    auto button = std::dynamic_pointer_cast<PopButton>(made);
    if (!button) {
        button = std::make_shared<PopButton>();
        button->onConstructed();
    }
    return button;
}

// Uses scrollTop_ instead of y(), because y() moves while the body is scrolled and the window must
// stay put.
Rect PopMenuContenDisplay::windowRect(double H) const {
    return Rect{x() - areaW_ / 2, scrollTop_, areaW_, H};
}

void PopMenuContenDisplay::setUp(std::shared_ptr<PopMenuContent> content, std::optional<bool> stripes) {
    if (!constructed_) return;
    const bool withStripes = stripes.value_or(showPopBackGroundAsDefault);
    // 1. Everything of the previous layout goes.
    const bool hadScroller = scroller_ != nullptr;
    if (scroller_) scroller_->unLoad();
    graphics().clear();
    // The display object belongs to the request and may have been moved to another parent
    // meanwhile, so it is detached only if it still sits here.
    if (inner_ && inner_->parent() == this) removeChild(inner_.get());
    inner_.reset();
    for (auto& b : buttons_)
        if (b && b->parent() == this) removeChild(b.get());
    buttons_.clear();
    for (auto& f : fields_)
        if (f && f->parent()) f->parent()->removeChild(f.get());
    fields_.clear();
    columnHeight_ = 0;
    // 2.
    if (!content) return;

    // 3. The message.
    if (!content->justify)
        UnicodeStatic::fastUnicodeOnLines(*mainTxt_, content->mainTXT, true);
    else
        UnicodeStatic::htmlText(*mainTxt_, content->mainTXT, false, true, true);
    // 4.
    if (!content->displayObject && mainTxt_->height() < minMessageHeight_)
        mainTxt_->setHeight(minMessageHeight_);
    // 5.
    double cursor = content->mainTXT.empty() ? mainTxt_->y() : mainTxt_->y() + mainTxt_->height();
    // 6.
    if (content->displayObject) {
        // The object is shared with the request, not copied. Its height is read after it is placed
        // and pushes the fields and buttons down.
        inner_ = content->displayObject;
        inner_->setX(0);
        inner_->setY(cursor);
        addChild(inner_);
        cursor += inner_->height() + ylist;
    }
    // 7. / 8.
    double buttonCursor = cursor;
    if (content->haveField && content->fieldDatas) {
        cursor = layFields(*content->fieldDatas, cursor, withStripes);
        // The extra gap separates fields from buttons, so a form that produced no fields adds
        // none.
        buttonCursor = fields_.empty() ? cursor : cursor + ylist;
    }

    // 9. The entries, with the row rule.
    constexpr size_t noRow = static_cast<size_t>(-1);
    // Index of the first button in the row being built, or noRow when no row is open.
    size_t rowFirst = noRow;
    unsigned lastFrame = 0;
    // Slots match the indexes of buttonList. Gaps and hidden entries stay null, so code that walks
    // buttons_ must test each slot.
    buttons_.assign(content->buttonList.size(), nullptr);
    for (size_t i = 0; i < content->buttonList.size(); ++i) {
        const PopMenuEntry& entry = content->buttonList[i];
        if (entry.isText() && entry.text().empty()) {
            // An empty text is a vertical gap. It does not close an open row: in A, gap, B with A
            // and B single-line, B counts as third, so if three widths fit, A and B stand at the
            // two ends with the middle slot empty.
            buttonCursor += contolBtnY;
            continue;
        }
        // Frame 0 means the entry is not shown, though it keeps its index and its null slot.
        if (entry.isRecord() && entry.record()->buttonFrame == 0) continue;

        auto button = makeButton();
        button->setX(0);
        button->setY(buttonCursor + button->height() / 2);
        addChild(button);
        // A buttonsInterface list shorter than the entries falls back to frame 1.
        const unsigned frame = i < content->buttonsInterface.size() ? content->buttonsInterface[i] : 1;
        std::optional<String> image;
        if (entry.isRecord()) image = entry.record()->buttonImage;
        button->setUp(entry, platform::Value(static_cast<double>(i)), frame, entry, image);
        // The listener is stored on the button itself, so a strong pointer here would make a cycle
        // and keep the button alive.
        std::weak_ptr<PopButton> weak = button;
        button->addEventListener(MouseEvent::CLICK, [this, weak](Event&) {
            if (auto b = weak.lock()) buttonTapped(*b);
        });
        // The y position is the button's vertical centre. It is set again because setUp fills the
        // button and can change the height used above.
        button->setY(buttonCursor + button->height() / 2);
        buttonCursor += button->height() + ylist;
        buttons_[i] = button;

        const unsigned shownFrame = entry.isRecord() ? entry.record()->buttonFrame : frame;
        if (entry.isRecord() && entry.record()->singleLine) {
            const auto& record = *entry.record();
            if (rowFirst == noRow) {
                rowFirst = i;
            } else if (record.ignoreButtonFrameOnLining || shownFrame == lastFrame) {
                const size_t first = rowFirst;
                // At least 2 here, since the first button of a row takes the branch above; the
                // division by n - 1 below relies on that.
                const double n = static_cast<double>(i - first + 1);
                const double w = button->width(), W = areaW_;
                // Strictly less, so some space is left between buttons. With W 600 and w 150, two
                // buttons stand at x -225 and 225, and a third moves the row to -225, 0 and 225. A
                // fourth would need exactly 600, so it starts a new row at the place it already
                // has.
                if (w * n < W) {
                    const double rowY = buttons_[first]->y();
                    for (size_t k = first; k <= i; ++k) {
                        if (!buttons_[k]) continue;
                        buttons_[k]->setY(rowY);
                        buttons_[k]->setX(-(W - w) / 2 + static_cast<double>(k - first) * (W - w) / (n - 1));
                    }
                    // The cursor goes back to just below the row, undoing the advance made when
                    // this button was first stacked on its own line.
                    buttonCursor = rowY + button->height() / 2 + ylist;
                } else {
                    rowFirst = i;
                }
            } else {
                // A different frame starts a new row with this button, unless its record asks to
                // ignore frames.
                rowFirst = i;
            }
        } else {
            // An entry without singleLine ends the row, so a later single-line button starts
            // afresh.
            rowFirst = noRow;
        }
        // Gaps and hidden entries skip this line, so the comparison is with the last button
        // actually made.
        lastFrame = shownFrame;
    }
    // 10.
    if (!content->buttonList.empty()) buttonCursor += 20;

    // 11. The scroll window.
    area_->setScaleY(1);
    // An absolute height replaces the whole sum, including both extras. The scale reset just above
    // matters: the area is shrunk by 5 below, and without the reset each layout would lose another
    // 5.
    const double H = absoluteHeight_ ? *absoluteHeight_ : area_->height() + gMoreHeight + localExtra_;
    const Rect window = windowRect(H);
    area_->setHeight(area_->height() - 5);
    // 12.
    Rect column{-areaW_ / 2, 0, areaW_, buttonCursor};
    // Overflow of up to 10 is tolerated. With H 400, a cursor of 410 keeps a column of 410, while
    // 411 gives 411 + 200 = 611, leaving room to scroll the last entries well up the window.
    if (buttonCursor > H + 10) {
        column.height = buttonCursor + H / 2;
        platform::trace("The menu had a scroller, so you are free to add extra area for scrolling.");
    }
    columnHeight_ = column.height;
    // 13.
    graphics().beginFill(0xFFFFFF, 0);
    // Drawn on the body itself, so the column adds to height(), which decides below whether
    // scrolling is locked. The stripes are on the same graphics, hence no clear here.
    graphics().drawRect(column.x, column.y, column.width, column.height);
    graphics().endFill();
    // 14.
    gKeptOffset = 0;
    // The offset is relative to the resting top: with scrollTop_ 100 and y 40 it is -60. It must
    // be read before the new scroller is built, and it stays 0 on a first layout.
    if (!content->resetScroll && hadScroller) gKeptOffset = y() - scrollTop_;
    // 15.
    scroller_ = std::make_shared<ScrollDX>(sharedAs<DisplayObject>(), window, column, false, false,
                                           content->resetScroll);
    // 16.
    if (!content->resetScroll) {
        scroller_->setPose(ScrollDX::NaN, gKeptOffset);
        scroller_->stopFloat();
    }
    // 17.
    if (height() <= H + 10) {
        // Content that fits the window, within the same tolerance of 10, goes back to its start
        // and cannot be dragged.
        scroller_->reset();
        scroller_->lock();
    }
}

// Builds one widget per tag from the cursor down and returns the y below the last one, trailing
// gap included. An empty form returns the cursor unchanged.
double PopMenuContenDisplay::layFields(const PopMenuFields& form, double cursor, bool stripes) {
    using T = PopMenuFieldTypes;
    // The form's parallel lists may be shorter than its tag list; a missing element takes the
    // fallback. tagNames is indexed directly, so it must hold size() entries.
    auto at = [](const auto& list, size_t i, auto fallback) { return i < list.size() ? list[i] : fallback; };
    for (size_t i = 0; i < form.size(); ++i) {
        const unsigned type = at(form.popFieldType, i, 0u);
        const String tag = form.tagNames[i];
        const bool arabic = at(form.isArabic, i, true);
        const unsigned direction = at(form.languageDirection, i, 1u), color = at(form.backColor, i, 1u);
        std::shared_ptr<PopFieldInterface> widget;
        if (type == T::STRING || type == T::PHONE || type == T::CLICK || type == T::RadioButton) {
            auto field = std::dynamic_pointer_cast<PopField>(make(fieldClass_));
            // A sample class that does not yield a PopField gives way to the standard class, and
            // then to a bare PopField.
            if (!field) field = std::dynamic_pointer_cast<PopField>(make(kFieldClass));
            if (!field) {
                field = std::make_shared<PopField>();
                field->onConstructed();
            }
            addChild(field);
            field->setUp(tag, at(form.fieldDefaults, i, std::optional<String>()),
                         at(form.keyBoards, i, std::optional<String>()), at(form.isPassWorld, i, false),
                         at(form.editable, i, true), arabic, at(form.numLines, i, 1u), color, direction,
                         at(form.maxCharacters, i, 0u),
                         at(form.fieldDefaultBooleans, i, PopMenuFields::Options()), false, false,
                         std::nullopt, {}, false, at(form.multiLineTag, i, false), at(form.justify, i, true));
            widget = field;
        } else if (type == T::DATE || type == T::TIME) {
            const auto date = at(form.fieldDefaultDate, i, std::optional<platform::Date>());
            if (type == T::DATE) {
                auto made = std::dynamic_pointer_cast<PopFieldDate>(make(u"popForm.PopFieldDate"));
                if (!made) {
                    made = std::make_shared<PopFieldDate>();
                    made->onConstructed();
                }
                addChild(made);
                made->setUp(tag, date, arabic, direction, color);
                widget = made;
            } else {
                auto made = std::dynamic_pointer_cast<PopFieldTime>(make(u"popForm.PopFieldTime"));
                if (!made) {
                    made = std::make_shared<PopFieldTime>();
                    made->onConstructed();
                }
                addChild(made);
                made->setUp(tag, date, arabic, direction, color);
                widget = made;
            }
        } else if (type == T::BOOLEAN) {
            auto made = std::dynamic_pointer_cast<PopFieldBoolean>(make(u"popForm.PopFieldBoolean"));
            if (!made) {
                made = std::make_shared<PopFieldBoolean>();
                made->onConstructed();
            }
            addChild(made);
            made->setUp(tag, at(form.booleanValues, i, false), arabic, direction, color);
            widget = made;
        } else {
            // The throw leaves setUp before buttons and scroller are made. Widgets already built
            // are in fields_, so the next setUp can remove them.
            throw platform::TextError(u"This is undefined type of PopMenuField");
        }
        widget->setX(0);
        widget->setY(cursor);
        fields_.push_back(widget);
        const double top = cursor;
        cursor += widget->height() + ylist;

        if (type == T::CLICK || type == T::RadioButton) {
            auto* field = static_cast<PopField*>(widget.get());
            // One tap target: no keyboard opens under it.
            field->makeTapTarget();
            std::weak_ptr<PopField> weak = std::static_pointer_cast<PopField>(widget);
            if (type == T::CLICK) {
                field->addEventListener(MouseEvent::CLICK, [this, weak](Event&) {
                    auto f = weak.lock();
                    if (!f) return;
                    // The event holds just the tapped field under its title, unlike a button's
                    // answer, which carries the whole form.
                    platform::Value value = platform::Value::object();
                    value[f->title()] = f->data();
                    PopMenuEvent selected(PopMenuEvent::FIELD_SELECTED, platform::Value(f->title()), value,
                                          f->title(), true);
                    dispatchEvent(selected);
                });
            } else {
                field->addEventListener(MouseEvent::CLICK, [weak](Event& e) {
                    if (auto f = weak.lock()) f->switchRadioButton(&e);
                });
            }
        } else if (type == T::PHONE) {
            static_cast<PopField*>(widget.get())->phoneControl = true;
        }
        // The new widget is already counted, so the odd sizes shade the first, third and fifth
        // fields. The band runs to the advanced cursor and so covers the gap below the field.
        if (stripes && fields_.size() % 2 == 1) {
            graphics().beginFill(0xFFFFFF, 0.5);
            graphics().drawRect(-areaW_ / 2, top, areaW_, cursor - top);
            graphics().endFill();
        }
    }
    return cursor;
}

// Keyed by title: when two fields share one, the later field's value replaces the earlier.
platform::Value PopMenuContenDisplay::fieldValues() const {
    platform::Value values = platform::Value::object();
    for (const auto& f : fields_) values[f->title()] = f->data();
    return values;
}

// With duplicate titles the first field answers, whereas fieldValues keeps the last. An unknown
// title gives null.
platform::Value PopMenuContenDisplay::getFieldValue(const String& fieldTitle) const {
    for (const auto& f : fields_)
        if (f->title() == fieldTitle) return f->data();
    return platform::Value::null();
}

// Changes values in place, matching by title, without laying out again. Fields the form does not
// name keep their value, but a named field whose list is too short is set to null, or to false for
// a boolean.
void PopMenuContenDisplay::update(const PopMenuFields& form) {
    for (size_t i = 0; i < form.size(); ++i) {
        for (const auto& f : fields_) {
            if (f->title() != form.tagNames[i]) continue;
            if (dynamic_cast<PopFieldDate*>(f.get())) {
                const auto d = i < form.fieldDefaultDate.size() ? form.fieldDefaultDate[i] : std::nullopt;
                f->update(d ? platform::Value(d->time()) : platform::Value::null());
            } else if (dynamic_cast<PopFieldBoolean*>(f.get())) {
                f->update(platform::Value(i < form.booleanValues.size() && form.booleanValues[i]));
            } else {
                const auto t = i < form.fieldDefaults.size() ? form.fieldDefaults[i] : std::nullopt;
                f->update(t ? platform::Value(*t) : platform::Value::null());
            }
            // Stops at the first match, so a later field with the same title is not reached.
            break;
        }
    }
}

void PopMenuContenDisplay::buttonTapped(PopButton& button) {
    // A listener may close the window and drop the last reference to this body, so a strong
    // pointer keeps it alive until the dispatch returns.
    auto keep = sharedAs<PopMenuContenDisplay>();
    PopMenuEvent answer(PopMenuEvent::POP_BUTTON_SELECTED, button.ID, fieldValues(), button.title, false,
                        button.buttonData);
    dispatchEvent(answer);
}

// Replaces the shared extra instead of adding to it. Bodies pick it up the next time their window
// height is computed, not at once.
void PopMenuContenDisplay::addMoreHeight(double moreHeight) {
    gMoreHeight = moreHeight;
}

void PopMenuContenDisplay::localHeight(double H) {
    localExtra_ = H;
}

// Moves the resting top, not just the current position. Once a scroller exists it controls the
// position, so the move goes through it.
void PopMenuContenDisplay::setY(double value) {
    scrollTop_ = value;
    if (scroller_)
        scroller_->setY(value);
    else
        Clip::setY(value);
}

// In the body's own coordinates, with x 0 at the centre. After a layout the height is the area's
// reduced one, 5 less than its measured size.
Rect PopMenuContenDisplay::getRectArea() const {
    return Rect{-areaW_ / 2, 0, areaW_, area_ ? area_->height() : areaH_};
}

double PopMenuContenDisplay::contentWidth() const {
    return area_ ? area_->width() : 0;
}

double PopMenuContenDisplay::contentHeight() const {
    return area_ ? area_->height() : 0;
}

void PopMenuContenDisplay::updateScrollheight() {
    if (!area_) return;
    const double H = area_->height() + gMoreHeight + localExtra_;
    const Rect window = windowRect(H);
    // Taken from the body's present height, so it follows widgets that have grown or shrunk since
    // setUp. It adds a margin of 10 instead of half a window.
    const Rect column{-areaW_ / 2, 0, areaW_, height() + 10};
    scroller_ = std::make_shared<ScrollDX>(sharedAs<DisplayObject>(), window, column, true, false, true);
    if (height() <= H + 10) {
        scroller_->reset();
        scroller_->lock();
    }
}

// These values outlive any single body, so one test's settings would otherwise reach the next.
void PopMenuContenDisplay::resetForTests() {
    gMoreHeight = 0;
    gKeptOffset = 0;
}

}  // namespace popForm
