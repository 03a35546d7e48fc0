/*
 * Each model listens to its buffer from construction until its destructor unregisters it.
 */
#include "views/MetricBufferViewModel.h"

MetricBufferViewModel::MetricBufferViewModel(std::shared_ptr<IMetricBuffer> buffer)
    : buffer_(std::move(buffer))
{
    buffer_->AddListener(this);
}

MetricBufferViewModel::~MetricBufferViewModel()
{
    buffer_->RemoveListener(this);
}
