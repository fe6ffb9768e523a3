// The History window's event list as a Qt item model over the plain history: a row per history
// row, its words made when the view asks for them. It follows the history by sync(): rows the
// bound dropped leave at the top, new rows come at the bottom, and the last row (a run that grew)
// is told it changed. Reading a row the history has not told us of yet gives nothing.
#pragma once

#include <QAbstractListModel>
#include <cstdint>

#include "history/history_model.h"

namespace tkqt {

class HistoryListModel : public QAbstractListModel {
  public:
    explicit HistoryListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setModel(const history::Model* model);
    const history::Model* model() const { return model_; }
    void sync();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    const history::Model* model_ = nullptr;
    std::size_t shown_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace tkqt
