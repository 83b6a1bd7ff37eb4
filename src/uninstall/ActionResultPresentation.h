#pragma once

class QWidget;

namespace sorvane {

class AppModel;
class ActionResultSheet;

// The shared result sheet filled from the model's published outcome, with the
// follow-ups wired to the model. Closing it clears the model's flag.
namespace ActionResultPresentation {
ActionResultSheet* present(AppModel* model, QWidget* parent);
} // namespace ActionResultPresentation

} // namespace sorvane
