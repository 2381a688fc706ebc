#!/usr/bin/env bash
# The README's GStreamer pipelines, as written there, in a folder holding song.flac: the
# encode decodes back with a sane SNR, playback ends, the WAVE file holds palvo's samples, the
# RTP receiver gets every frame the sender sends (on a free port instead of 5004, its sound card
# a file) and the MPEG-TS file carries the frames of the same encode.
#   readme_test.sh <build dir> <source dir> <shared dir> [sanitizer runtime to preload]
source "$(dirname "$0")/gst_launch.sh"

mapfile -t lines < <(sed -n '/^## GStreamer/,/^## [^G]/p' "$source/README.md" |
  sed -n 's/^    \(gst-launch-1.0 .*\)$/\1/p')
[ ${#lines[@]} = 6 ] || fail "expected 6 pipelines in the README's GStreamer section, found ${#lines[@]}"
encode=${lines[0]} play=${lines[1]} to_wave=${lines[2]} receive=${lines[3]} send=${lines[4]}
to_ts=${lines[5]}

run() {  # one README line, through the shell as a user's would be
  LD_PRELOAD=$preload timeout 120 bash -c "$1" >run.txt 2>&1 || fail "$1: $(tail -5 run.txt)"
}

launch audiotestsrc wave=sine freq=440 volume=0.5 num-buffers=100 ! \
  audio/x-raw,rate=44100,channels=2 ! flacenc ! filesink location=song.flac
launch audiotestsrc wave=sine freq=440 volume=0.5 num-buffers=100 ! \
  audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location=song.wav

run "$encode"
"$palvo" out.mp2 palvo.wav >/dev/null 2>&1
db=$(snr_db song.wav palvo.wav)
[ -n "$db" ] && [ "$db" -ge 40 ] || fail "the README's encode: SNR ${db:-none} dB"

run "$play"

run "$to_wave"
# Both WAVE files have a 44-byte header; wavenc may add chunks after the samples.
samples=$(($(stat -c %s palvo.wav) - 44))
cmp -s <(tail -c +45 out.wav | head -c $samples) <(tail -c +45 palvo.wav) ||
  fail "the README's WAVE file"

# RTP: the receiver records into a file and is stopped as Ctrl-C stops it, once the sender is
# done; -e lets everything in flight arrive first.
decoded out.mp2 palvo.raw
for attempt in 1 2 3; do
  port=$((20000 + RANDOM % 20000))
  receiver_line=${receive//port=5004/port=$port}
  receiver_line=${receiver_line/autoaudiosink/filesink location=received.raw}
  LD_PRELOAD=$preload bash -c "exec $receiver_line" >receiver.txt 2>&1 &
  receiver=$!
  if playing $receiver receiver.txt; then
    run "${send//port=5004/port=$port}"
    sleep 1
    kill -INT $receiver
    wait $receiver || true
    break
  fi
  kill $receiver 2>/dev/null && wait $receiver || true
  [ $attempt = 3 ] && fail "RTP receiver: $(cat receiver.txt)"
done
cmp -s palvo.raw received.raw ||
  fail "RTP: $(stat -c %s received.raw 2>/dev/null || echo 0) of $(stat -c %s palvo.raw) bytes"

if gst-inspect-1.0 mpegtsmux >/dev/null 2>&1; then
  run "$to_ts"
  run "${to_ts%% ! mpegtsmux*} ! filesink location=direct.mp2"
  launch filesrc location=out.ts ! tsdemux ! mpegaudioparse ! ostreldec ! filesink location=ts.raw
  decoded direct.mp2 direct.raw
  cmp -s direct.raw ts.raw || fail "the README's MPEG-TS file"
elif [ -n "${CI:-}" ]; then
  fail "mpegtsmux is missing (gstreamer1.0-plugins-bad)"
fi
echo "README pipelines: all work as written"
