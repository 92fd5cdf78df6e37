// The controls that elements make inside a parent: a control goes with its element,
// and a parent that goes first takes it along, after which the element neither
// deletes it again nor reaches it (under ASan either would fail here). The table
// holds every element kind that makes a control.

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "elements/combo_box.h"
#include "elements/label.h"
#include "elements/panel.h"
#include "elements/progress_bar.h"

namespace kavo {
namespace {

struct Made {
    std::shared_ptr<void> element;
    QWidget* control;
    // What the element may still be asked once its control has gone (a meter is fed
    // from the recording thread); empty where nothing may.
    std::function<void()> lateCall;
};

struct Kind {
    std::string name;
    std::function<Made(QWidget& parent)> make;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

const Kind kKinds[] = {
    {"label",
     [](QWidget& parent) {
         auto label = std::make_shared<THILabel>(parent, THILabel::Settings{"T", {2, 11, 10, 13}});
         return Made{label, &label->widget(), {}};
     }},
    {"panel",
     [](QWidget& parent) {
         THIPanel::Settings s;
         s.rect = {7, 35, 199, 57};
         auto panel = std::make_shared<THIPanel>(parent, s);
         return Made{panel, &panel->widget(), {}};
     }},
    {"combo_box",
     [](QWidget& parent) {
         auto box = std::make_shared<THIComboBox>(
             parent, THIComboBox::Settings{{195, 5, 175, 21}, "Select input"});
         return Made{box, &box->widget(), {}};
     }},
    {"progress_bar",
     [](QWidget& parent) {
         THIProgressBar::Settings s;
         s.rect = {20, 5, 150, 10};
         auto meter = std::make_shared<THIProgressBar>(parent, s);
         THIProgressBar* m = meter.get();
         return Made{meter, &meter->widget(), [m] {
                         TData level(1234);
                         m->doPosition(level);
                         TData color(0x0000FF);
                         m->doColor(color);
                     }};
     }},
};

class ControlOwnership : public ::testing::TestWithParam<Kind> {};

TEST_P(ControlOwnership, TheControlGoesWithItsElement) {
    QWidget parent;
    Made made = GetParam().make(parent);
    const QPointer<QWidget> control = made.control;
    ASSERT_EQ(control->parentWidget(), &parent);
    made.element.reset();
    EXPECT_TRUE(control.isNull());
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}

TEST_P(ControlOwnership, AParentThatGoesFirstTakesTheControlAlong) {
    auto parent = std::make_unique<QWidget>();
    Made made = GetParam().make(*parent);
    const QPointer<QWidget> control = made.control;
    parent.reset();
    EXPECT_TRUE(control.isNull());
    if (made.lateCall) made.lateCall();
    made.element.reset();
}

INSTANTIATE_TEST_SUITE_P(Elements, ControlOwnership, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kavo
