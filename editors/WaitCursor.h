// TWaitCursor: the hourglass for the life of a scope, restored however the scope ends.
#pragma once

#include <QApplication>
#include <QCursor>

namespace brs::editors {

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace brs::editors
