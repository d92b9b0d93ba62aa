/*
 * Runs the queue of its base class on the thread that built the object, by queued calls to a
 * QObject made there.
 */
#include "app/qt/qt_ui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace velt {

QtUiThread::QtUiThread() : receiver_(new QObject) {}

QtUiThread::~QtUiThread() {
  Close();
  delete receiver_;
}

void QtUiThread::Wake() {
  QMetaObject::invokeMethod(receiver_, [this] { RunQueued(); }, Qt::QueuedConnection);
}

bool QtUiThread::IsUiThread() const { return QThread::currentThread() == receiver_->thread(); }

}  // namespace velt
