/*
 * Asks the incoming value's text in a modal box; any answer but Yes ends without an event.
 */
#include "elements/question.h"

namespace kavo {

void THIQuestion::doQuestion(TData& value) {
    widgets::MessageRequest request{value.toStr(), caption_, widgets::MessageRequest::Icon::Warning,
                                    owner_};
    request.question = true;
    if (widgets::showMessage(request)) onYes.raise();
}

}  // namespace kavo
