/*
 * Guards the waiting lines with one mutex; Take empties the queue, so the next Append returns
 * true.
 */
#include "app/model/log_queue.h"

namespace velt {

bool LogQueue::Append(std::string Line) {
  std::lock_guard lock(m_);
  lines_.push_back(std::move(Line));
  return lines_.size() == 1;
}

std::vector<std::string> LogQueue::Take() {
  std::lock_guard lock(m_);
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

}  // namespace velt
