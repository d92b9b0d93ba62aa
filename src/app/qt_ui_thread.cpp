/*
 * Passes each function to Qt's event loop as a queued call on receiver_'s thread; those still
 * waiting when receiver_ is deleted never run.
 */
#include "app/qt_ui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace velt {

QtUiThread::QtUiThread() : receiver_(new QObject) {}

QtUiThread::~QtUiThread() { delete receiver_; }

void QtUiThread::Post(std::function<void()> Fn) {
  QMetaObject::invokeMethod(receiver_, std::move(Fn), Qt::QueuedConnection);
}

bool QtUiThread::IsUiThread() const { return QThread::currentThread() == receiver_->thread(); }

}  // namespace velt
