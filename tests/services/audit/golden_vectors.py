#!/usr/bin/env python3
"""Prints the SHA-256 of the hand-written hash texts used in audit_hash_test.cpp.

The texts are written out here character by character from the checksum rules (13 parts joined by
"|", the quoted audio source, the optional-number duration, the word count or 0); the test checks
that the program builds the same text and the same digest.
"""
import hashlib

first = ("genesis|5f0c6d2e-8a4b-4c1d-9e7f-0a1b2c3d4e5f|transcription_complete|local-speech-engine|insurance|"
         '"microphone"|Some(3.0)|12|local-only|audio_and_text_local|1.6.86|Debian GNU/Linux 12|'
         "2024-05-01T12:00:00.500+00:00")
d1 = hashlib.sha256(first.encode()).hexdigest()

# Source: file:Ré"su\me<TAB>x<LF><NUL>e<U+0301> a<U+00A0>b<U+200B><U+007F>'s.wav
second = (d1 + "|00000000-0000-4000-8000-000000000002|file_import|local-speech-engine|legal|"
          '"file:R\u00e9\\"su\\\\me\\tx\\n\\0e\\u{301} a\\u{a0}b\\u{200b}\\u{7f}\'s.wav"|None|0|local-only|'
          "audio_and_text_local|1.6.86|Debian GNU/Linux 12|2024-05-01T12:00:01+00:00")
d2 = hashlib.sha256(second.encode()).hexdigest()

third = (d2 + "|00000000-0000-4000-8000-000000000003|engine_init|whisper|general|"
         '"none"|Some(5e-5)|-3|/models/ggml.bin|audio_and_text_local|1.6.86|Debian GNU/Linux 12|'
         "2024-05-01T12:00:02.123456789+00:00")
d3 = hashlib.sha256(third.encode()).hexdigest()

for name, text, digest in (("first", first, d1), ("second", second, d2), ("third", third, d3)):
    print(name, digest)
    print("   ", text)
