// The list of help videos, shared by every Help view of the page and kept five minutes while online.
import type { HelpVideo } from '../../kit/commands';
import type { Call } from '../../kit/hooks';
import type { GuidePlatform } from './guides';

export interface VideoList {
  videos: Map<string, HelpVideo>;
  offline: boolean;
  loaded: boolean;
}

const KEEP_MS = 300_000;
let remembered: { list: VideoList; at: number } | null = null;
let pending: Promise<VideoList> | null = null;

export function loadVideoList(call: Call, now: () => number = Date.now): Promise<VideoList> {
  if (remembered && !remembered.list.offline && now() - remembered.at < KEEP_MS)
    return Promise.resolve(remembered.list);
  pending ??= call('help_manifest')
    .then(
      (reply) => {
        const list: VideoList = {
          videos: new Map(reply.manifest.videos.map((video) => [video.id, video])),
          offline: reply.offline,
          loaded: true,
        };
        remembered = { list, at: now() };
        return list;
      },
      (error: unknown) => {
        console.warn('Help videos are not available:', error);
        return { videos: new Map(), offline: true, loaded: true };
      },
    )
    .finally(() => {
      pending = null;
    });
  return pending;
}

// For tests: forget the remembered list.
export function forgetVideoList(): void {
  remembered = null;
  pending = null;
}

const EDITIONS = ['general', 'legal', 'healthcare', 'finance', 'insurance'];

export function videoEdition(edition: string): string {
  return EDITIONS.includes(edition) ? edition : 'general';
}

// The video of a guide's key for this edition and platform: the edition's own cut first.
export function findVideo(
  list: VideoList,
  key: string | undefined,
  edition: string,
  platform: GuidePlatform,
): HelpVideo | null {
  if (!key) return null;
  const wanted = videoEdition(edition);
  for (const id of [`${key}-${wanted}`, key]) {
    const video = list.videos.get(id);
    if (
      video &&
      (video.editions.includes('all') || video.editions.includes(wanted)) &&
      (video.platforms.includes('all') || video.platforms.includes(platform))
    ) {
      return video;
    }
  }
  return null;
}

export type VideoError = 'rate_limited' | 'not_found' | 'offline' | 'unavailable';

export function videoErrorCode(text: string): VideoError {
  const codes: VideoError[] = ['rate_limited', 'not_found', 'offline', 'unavailable'];
  return codes.find((code) => text === code || text.endsWith(code)) ?? 'unavailable';
}

export const VIDEO_ERROR_TEXT: Record<VideoError, string> = {
  rate_limited: 'Too many video requests in a short time. Try again in a minute.',
  not_found: 'This video is not available yet. The guide below covers the same steps.',
  offline: 'Connect to the internet to watch this video. The guide below works offline.',
  unavailable: 'The video could not be loaded right now. Try again in a moment.',
};

// Minutes, a colon and two-digit seconds; nothing under one second.
export function videoLength(duration: number): string {
  if (!Number.isFinite(duration) || duration < 1) return '';
  const seconds = Math.round(duration);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
