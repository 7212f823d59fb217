#pragma once

#include <QString>

#include <functional>

/** The main window's query builder as the list frames see it: fills the parameter text of a
    list query and returns false, leaving the text alone, when no account set is chosen. */
using TGetParamsFunc = std::function<bool(QString &text)>;
