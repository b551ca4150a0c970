// The video of an open guide: idle, loading, ready or error, with recovery from expired addresses.
import { Play, RotateCcw } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';

import type { HelpVideo } from '../../kit/commands';
import { useAction } from '../../kit/hooks';
import { errorText } from '../../kit/shell';
import { VIDEO_ERROR_TEXT, videoEdition, videoErrorCode, videoLength, type VideoError } from './manifest';

type CardState =
  | { state: 'idle' }
  | { state: 'loading' }
  | { state: 'ready'; url: string; poster: string | null; expiresAt: number }
  | { state: 'error'; code: VideoError };

// Expired addresses are renewed this many times in a row before the card gives up.
const MAX_RENEWALS = 3;

export function VideoCard({
  video,
  guideId,
  edition,
  offline,
}: {
  video: HelpVideo;
  guideId: string;
  edition: string;
  offline: boolean;
}) {
  const [card, setCard] = useState<CardState>({ state: 'idle' });
  const sequence = useRef(0);
  const renewals = useRef(0);
  const position = useRef(0);
  const element = useRef<HTMLVideoElement>(null);

  // Another guide starts over; a reply still on its way is dropped.
  useEffect(() => {
    setCard({ state: 'idle' });
    renewals.current = 0;
    position.current = 0;
    return () => {
      sequence.current += 1;
    };
  }, [guideId, video.id]);

  const requesting = useAction(async (call) => {
    const number = ++sequence.current;
    setCard((now) => (now.state === 'ready' ? now : { state: 'loading' }));
    try {
      const answer = await call('help_video_url', { id: video.id, edition: videoEdition(edition) });
      if (number === sequence.current)
        setCard({ state: 'ready', url: answer.url, poster: answer.posterUrl, expiresAt: answer.expiresAt });
    } catch (error) {
      if (number === sequence.current) setCard({ state: 'error', code: videoErrorCode(errorText(error)) });
    }
  });
  const request = () => void requesting.run();

  const onVideoError = () => {
    if (card.state !== 'ready') return;
    position.current = element.current?.currentTime ?? position.current;
    if (renewals.current >= MAX_RENEWALS) {
      setCard({ state: 'error', code: 'unavailable' });
      return;
    }
    renewals.current += 1;
    request();
  };

  const onMetadata = () => {
    const player = element.current;
    if (player && position.current > 0) {
      player.currentTime = position.current;
      void player.play().catch(() => undefined);
    }
  };

  if (card.state === 'ready') {
    return (
      <div class="help-video ready">
        <video
          ref={element}
          src={card.url}
          poster={card.poster ?? undefined}
          controls
          autoplay
          playsInline
          preload="metadata"
          controlsList="nodownload noremoteplayback"
          disablePictureInPicture
          disableRemotePlayback
          aria-label={video.title}
          onContextMenu={(event) => event.preventDefault()}
          onError={onVideoError}
          onLoadedMetadata={onMetadata}
          onPlaying={() => {
            renewals.current = 0;
          }}
        />
      </div>
    );
  }
  if (card.state === 'error') {
    return (
      <div class="help-video error" role="status">
        <div class="help-video-title">{video.title}</div>
        <p class="help-video-message">{VIDEO_ERROR_TEXT[card.code]}</p>
        {card.code !== 'not_found' && (
          <button
            class="button"
            onClick={() => {
              renewals.current = 0;
              request();
            }}
          >
            <RotateCcw size={14} /> Try again
          </button>
        )}
      </div>
    );
  }
  const length = videoLength(video.duration);
  const loading = card.state === 'loading';
  return (
    <button class="help-video idle" disabled={loading} aria-label={`Watch the video: ${video.title}`} onClick={request}>
      <span class="help-video-play">{loading ? <span class="spinner" aria-hidden="true" /> : <Play size={18} />}</span>
      <span class="help-video-text">
        <span class="help-video-label">Watch the video</span>
        <span class="help-video-title">{video.title}</span>
        <span class="help-video-meta">
          {length}
          {offline ? `${length ? ' · ' : ''}needs the internet` : ''}
        </span>
      </span>
    </button>
  );
}
