#include "toolkit/qt/log_text.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "toolkit/qt/display_text.h"

namespace tkqt {

LogText::LogText(const std::vector<std::string>& lines) : lines_(lines) {}

bool LogText::takeNewLines() {
    if (lines_.size() < linesTaken_) {
        reset();
        return true;
    }
    const bool any = linesTaken_ < lines_.size();
    for (; linesTaken_ < lines_.size(); ++linesTaken_) {
        addRowsOf(linesTaken_);
    }
    return any;
}

void LogText::reset() {
    rows_.clear();
    edits_.clear();
    linesTaken_ = 0;
    takeNewLines();
}

void LogText::addRowsOf(std::size_t line) {
    const auto index = static_cast<std::uint32_t>(line);
    forEachRow(lines_[line], [this, index](std::size_t begin, std::size_t end) {
        rows_.push_back(
            {index, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)});
    });
}

QString LogText::row(std::size_t index) const {
    if (rows_.empty()) {
        return {};
    }
    const Row& r = rows_[index];
    if (r.line == kEdited) {
        return edits_[r.begin];
    }
    QString shown;
    appendLogLineToDisplay(shown,
                           std::string_view(lines_[r.line]).substr(r.begin, r.end - r.begin));
    return shown;
}

qsizetype LogText::rowLength(std::size_t index) const {
    if (rows_.empty()) {
        return 0;
    }
    const Row& r = rows_[index];
    // Within a row every byte is one character.
    return r.line == kEdited ? edits_[r.begin].size() : static_cast<qsizetype>(r.end - r.begin);
}

LogPosition LogText::end() const {
    const std::size_t last = rowCount() - 1;
    return {last, rowLength(last)};
}

LogPosition LogText::clamp(LogPosition at) const {
    if (at.row >= rowCount()) {
        return end();
    }
    at.column = std::clamp<qsizetype>(at.column, 0, rowLength(at.row));
    return at;
}

LogText::Row LogText::editedRow(QString text) {
    edits_.push_back(std::move(text));
    return {kEdited, static_cast<std::uint32_t>(edits_.size() - 1), 0};
}

void LogText::setRow(std::size_t index, QString text) {
    Row& r = rows_[index];
    if (r.line == kEdited) {
        edits_[r.begin] = std::move(text);
    } else {
        r = editedRow(std::move(text));
    }
}

LogPosition LogText::insert(LogPosition at, QStringView text) {
    if (rows_.empty()) {
        rows_.push_back(editedRow({}));
    }
    const QString current = row(at.row);
    const QString right = current.mid(at.column);
    QString first = current.left(at.column);
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak < 0) {
        first += text;
        const LogPosition after{at.row, first.size()};
        setRow(at.row, first + right);
        return after;
    }
    first += text.left(firstBreak);
    setRow(at.row, std::move(first));
    std::vector<Row> added;
    qsizetype from = firstBreak + 1;
    for (qsizetype next = text.indexOf(u'\n', from); next >= 0; next = text.indexOf(u'\n', from)) {
        added.push_back(editedRow(text.mid(from, next - from).toString()));
        from = next + 1;
    }
    const QString last = text.mid(from).toString();
    added.push_back(editedRow(last + right));
    const auto rowAt = static_cast<std::ptrdiff_t>(at.row) + 1;
    rows_.insert(rows_.begin() + rowAt, added.begin(), added.end());
    return {at.row + added.size(), last.size()};
}

void LogText::remove(LogPosition from, LogPosition to) {
    if (from >= to || rows_.empty()) {
        return;
    }
    QString joined = row(from.row).left(from.column) + row(to.row).mid(to.column);
    setRow(from.row, std::move(joined));
    const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(from.row) + 1;
    rows_.erase(first, first + static_cast<std::ptrdiff_t>(to.row - from.row));
    // Emptied by the operator: the next line begins at the top, as after a clear.
    if (rows_.size() == 1 && rowLength(0) == 0) {
        rows_.clear();
        edits_.clear();
    }
}

QString LogText::text(LogPosition from, LogPosition to) const {
    if (from >= to) {
        return {};
    }
    if (from.row == to.row) {
        return row(from.row).mid(from.column, to.column - from.column);
    }
    QString result = row(from.row).mid(from.column);
    for (std::size_t r = from.row + 1; r < to.row; ++r) {
        result += QChar(u'\n');
        result += row(r);
    }
    result += QChar(u'\n');
    result += row(to.row).left(to.column);
    return result;
}

}  // namespace tkqt
