#include "ui/qt/audio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <chrono>

namespace ui::qt {

namespace {

// Room for the device to start and drain after the last sample; PulseAudio reports the end
// about two seconds after the last sample was handed over.
constexpr int kMarginMs = 3000;

}  // namespace

bool AudioOutput::play(const Pcm& sound) {
    if (sound.sample_rate <= 0 || sound.channels <= 0) return false;
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return false;

    QAudioFormat format;
    format.setSampleRate(sound.sample_rate);
    format.setChannelCount(sound.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return false;

    QByteArray bytes(reinterpret_cast<const char*>(sound.samples.data()),
                     static_cast<qsizetype>(sound.samples.size() * sizeof(std::int16_t)));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    // The worker has no event loop of its own; the sink reports its states through this one.
    QEventLoop loop;
    QAudioSink sink(device, format);
    bool finished = false;
    QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&](QAudio::State state) {
        if (state == QAudio::IdleState) {
            finished = sink.error() == QAudio::NoError || sink.error() == QAudio::UnderrunError;
            loop.quit();
        } else if (state == QAudio::StoppedState) {
            loop.quit();
        }
    });
    sink.start(&buffer);
    if (sink.error() != QAudio::NoError || sink.state() == QAudio::StoppedState) return false;

    // Closing the window must not wait for a sound, nor leave one playing against a
    // QApplication that is being torn down.
    if (QCoreApplication::closingDown()) return false;
    if (auto* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);

    auto frames = static_cast<long long>(sound.samples.size()) / sound.channels;
    long long length_ms = frames * 1000 / sound.sample_rate;
    QTimer::singleShot(static_cast<int>(std::min<long long>(length_ms + kMarginMs, 1 << 30)), &loop,
                       &QEventLoop::quit);
    loop.exec();
    // At the time limit, a sound whose every sample went to the device still counts as played.
    finished = finished || (sink.error() == QAudio::NoError && buffer.atEnd());
    sink.stop();
    return finished;
}

AudioOutput* default_audio_output() {
    // Holds no state: every play makes its own sink, so outliving the window is harmless.
    static AudioOutput output;
    return &output;
}

}  // namespace ui::qt
