// Private: TBusyCursor, the hourglass for the life of a scope, restored however the scope ends.
#pragma once

#include <QApplication>

namespace brs {

struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace brs
