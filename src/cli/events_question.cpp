#include "cli/events_question.h"

#include <iostream>
#include <string>

#include "tools/terminal.h"

namespace velt::flash {

bool AskEventsOnTerminal() {
  if (!IsTerminal(StdStream::In)) return false;
  std::cerr << "There are events for monitoring station.\nUpdating means removing them!\nStart updating? [y/N] "
            << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  return line == "y" || line == "Y" || line == "yes";
}

void AnswerEventsQuestion(HeadlessHost& Host, HeadlessHost::Answer Answer) {
  Host.EventsAnswer = Answer;
  Host.AskOperator = [] { return AskEventsOnTerminal(); };
}

}  // namespace velt::flash
