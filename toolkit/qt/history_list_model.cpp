/*
 * Shows a history::Model as a flat Qt list whose row count the view learns only through sync().
 * shown_ is the number of rows the view has been told of and dropped_ is the history's drop
 * counter at the last sync or setModel. sync() turns the difference into removals at the top, a
 * change of the last row and insertions at the bottom, in that order. data() maps a shown row to a
 * current history row by subtracting drops not yet synced.
 */
#include "toolkit/qt/history_list_model.h"

#include <algorithm>

#include "history/event_words.h"

namespace tkqt {

void HistoryListModel::setModel(const history::Model* model) {
    beginResetModel();
    model_ = model;
    shown_ = model_ == nullptr ? 0 : model_->size();
    dropped_ = model_ == nullptr ? 0 : model_->dropped();
    endResetModel();
}

void HistoryListModel::sync() {
    if (model_ == nullptr) {
        return;
    }
    // Example: dropped_ was 5 and the history now reports 8, so gone is 3; with only 2 rows shown,
    // leaving is capped at 2 and shown_ becomes 0.
    const std::uint64_t gone = model_->dropped() - dropped_;
    dropped_ = model_->dropped();
    const auto leaving = static_cast<std::size_t>(std::min<std::uint64_t>(gone, shown_));
    if (leaving > 0) {
        beginRemoveRows({}, 0, static_cast<int>(leaving) - 1);
        shown_ -= leaving;
        endRemoveRows();
    }
    // The last row shown may be a run that has grown since.
    if (shown_ > 0) {
        const QModelIndex last = index(static_cast<int>(shown_) - 1);
        Q_EMIT dataChanged(last, last);
    }
    if (model_->size() > shown_) {
        beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(model_->size()) - 1);
        shown_ = model_->size();
        endInsertRows();
    }
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (model_ == nullptr || !index.isValid()) {
        return {};
    }
    // Rows the history dropped since the last sync are still shown at the top until it runs.
    const std::uint64_t unsynced = model_->dropped() - dropped_;
    const auto shownRow = static_cast<std::uint64_t>(index.row());
    if (shownRow >= shown_ || shownRow < unsynced || shownRow - unsynced >= model_->size()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(shownRow - unsynced);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
        return QString::fromStdString(history::rowWords(*model_, row));
    }
    return {};
}

}  // namespace tkqt
