#!/usr/bin/env bash
# Real gst-launch-1.0 pipelines: the encoder's frames equal ostrel's, the decoder's samples
# palvo's; FLAC and Ogg files through decodebin come back with a sane SNR; an RTP round trip
# over 127.0.0.1 delivers every frame; refused settings and streams without a frame end with
# an error message, junk does not.
#   pipelines_test.sh <build dir> <source dir> <shared dir> [sanitizer runtime to preload]
source "$(dirname "$0")/gst_launch.sh"

# Encoding: element properties | ostrel options | sample arguments (seconds rate channels).
while IFS='|' read -r properties options sample; do
  # shellcheck disable=SC2086
  "$make_sample" in.wav $sample >/dev/null
  # shellcheck disable=SC2086
  launch filesrc location=in.wav ! wavparse ! ostrelenc $properties ! filesink location=g.mp2
  # shellcheck disable=SC2086
  "$ostrel" in.wav ref.mp2 $options >/dev/null 2>&1
  frames_of ref.mp2 | cmp -s - g.mp2 || fail "ostrelenc $properties differs from ostrel $options"
done <<'EOF'
||2 44100 2
layer=1 mode=joint-stereo crc=true bitrate=256|-l1 -Mj -E -B256|2 48000 2
psymodel=2 mode=dual-channel bitrate=320 emphasis=ccitt original=true|-Pa -Md -B320 -Dc -O|2 32000 2
bitrate=96 copyright=true|-B96 -C|3 48000 1
||2 22050 2
layer=1 bitrate=128|-l1 -B128|2 16000 1
EOF

# Decoding: the shared compliance streams, the low-rate vectors and one of ostrel's, at both
# rates, framed by the parser.
"$make_sample" in.wav 2 44100 2 >/dev/null
"$ostrel" in.wav own.mp2 -Mj >/dev/null 2>&1
streams=(own.mp2)
if [ -d "$shared/compliance/streams" ]; then
  streams+=("$shared"/compliance/streams/* "$shared"/vectors/lsf/*.mp2)
elif [ -n "${CI:-}" ]; then
  fail "shared compliance streams missing"
fi
for stream in "${streams[@]}"; do
  for half in false true; do
    launch filesrc location="$stream" ! mpegaudioparse ! ostreldec half-rate=$half ! \
      filesink location=g.raw
    decoded "$stream" ref.raw "$([ $half = true ] && echo -H)"
    cmp -s ref.raw g.raw || fail "ostreldec half-rate=$half differs from palvo on $stream"
  done
done

# FLAC (at 96 kHz, resampled) and Ogg Vorbis (at 48 kHz) made by GStreamer's own encoders.
launch audiotestsrc wave=sine freq=440 volume=0.5 num-buffers=200 ! \
  audio/x-raw,rate=96000,channels=2 ! flacenc ! filesink location=song.flac
launch audiotestsrc wave=sine freq=440 volume=0.5 num-buffers=100 ! \
  audio/x-raw,rate=48000,channels=2 ! vorbisenc ! oggmux ! filesink location=song.ogg
launch audiotestsrc wave=sine freq=440 volume=0.5 num-buffers=100 ! \
  audio/x-raw,rate=48000,channels=2 ! wavenc ! filesink location=original.wav
for input in song.flac:40 song.ogg:25; do
  file=${input%:*} least=${input#*:}
  launch filesrc location=$file ! decodebin ! audioconvert ! audioresample ! ostrelenc ! \
    filesink location=$file.mp2
  "$palvo" $file.mp2 $file.wav >/dev/null 2>&1
  db=$(snr_db original.wav $file.wav)
  [ -n "$db" ] && [ "$db" -ge "$least" ] || fail "$file round trip: SNR ${db:-none} dB, want $least"
done

# RTP over 127.0.0.1: one frame per packet (384-byte frames, mtu 500); the receiver, started
# first, stops after as many packets as there are frames.
"$make_sample" in.wav 2 48000 2 >/dev/null
"$ostrel" in.wav rtp.mp2 -B128 >/dev/null 2>&1
frames=$((($(stat -c %s rtp.mp2) - 1) / 384))
caps="application/x-rtp,media=audio,clock-rate=90000,encoding-name=MPA"
for attempt in 1 2 3; do
  port=$((20000 + RANDOM % 20000))
  LD_PRELOAD=$preload timeout 120 gst-launch-1.0 udpsrc address=127.0.0.1 port=$port \
    num-buffers=$frames caps="$caps" ! rtpjitterbuffer ! rtpmpadepay ! mpegaudioparse ! \
    ostreldec ! filesink location=rtp.raw >receiver.txt 2>&1 &
  receiver=$!
  if playing $receiver receiver.txt; then
    launch filesrc location=rtp.mp2 ! mpegaudioparse ! rtpmpapay mtu=500 ! \
      udpsink host=127.0.0.1 port=$port
    wait $receiver && break
  else
    kill $receiver 2>/dev/null && wait $receiver || true
  fi
  [ $attempt = 3 ] && fail "RTP receiver: $(cat receiver.txt)"
done
decoded rtp.mp2 ref.raw
cmp -s ref.raw rtp.raw || fail "RTP round trip: $(stat -c %s rtp.raw) of $(stat -c %s ref.raw) bytes"

# Refused settings: an element error naming the setting and what it allows.
if launch_failing audiotestsrc num-buffers=2 ! audio/x-raw,rate=44100,channels=2 ! \
  ostrelenc layer=1 bitrate=96 ! fakesink >out.txt 2>&1; then
  fail "layer=1 bitrate=96 with two channels was accepted"
fi
grep -q "bitrate 96 kbit/s is not allowed for Layer I with two channels; allowed bitrates \
(kbit/s): 64, 128, 192, 256, 320, 384, 448" out.txt || fail "refusal message: $(cat out.txt)"

# A file of zeros has no frame: an error, not a success; junk around frames is skipped.
head -c 3000 /dev/zero >zeros.bin
if launch_failing filesrc location=zeros.bin ! ostreldec ! fakesink >out.txt 2>&1; then
  fail "a stream without frames ended as a success"
fi
grep -q "No Layer I or II frame found in the stream." out.txt || fail "no-frame message: $(cat out.txt)"
# Junk, the same on every run: the noise of a sample file.
{ tail -c 2000 in.wav; cat own.mp2; tail -c 3000 in.wav; } >junk.mp2
launch filesrc location=junk.mp2 ! ostreldec ! fakesink || fail "junk around a stream"
launch filesrc location=junk.mp2 ! mpegaudioparse ! ostreldec ! fakesink || fail "junk, parsed"
echo "gst-launch-1.0 pipelines: all as the programs"
