// Help: the guides by section, a guide with its video, search, and topic requests from the pages.
import { ArrowLeft, ChevronLeft, ChevronRight, Play, Search, X } from 'lucide-preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { edition, appVersion } from '../../kit/edition';
import { counted } from '../../kit/format';
import { useChoiceFollowing, useCommand, usePlatform, useStoreValue } from '../../kit/hooks';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { NO_UPDATE_SOURCE, type CheckStatus } from '../../kit/update_check';
import { updateState } from '../../kit/update_state';
import { BuiltInContent } from './BuiltIn';
import {
  guideForBuild,
  guideShown,
  type BuildFeatures,
  type Guide,
  type GuidePlatform,
  type PlatformFilter,
} from './guides';
import { allGuides } from './help_guides';
import { findVideo, loadVideoList, type VideoList } from './manifest';
import { Blocks } from './Markdown';
import { highlightParts, searchGuides, searchTokens } from './search';
import { SECTIONS, sectionById, type SectionId } from './sections';
import { resolveHelpRequest } from './topics';
import { VideoCard } from './VideoCard';
import './help.css';

// Until the list of videos answers, no guide has one.
const NO_VIDEOS: VideoList = { videos: new Map(), offline: false, loaded: false };

export interface HelpRequest {
  topic?: string;
  guide?: string;
  // A new number reopens the same topic.
  counter?: number;
}

type Place = { kind: 'section'; id: SectionId } | { kind: 'guide'; id: string };

const NARROW_PX = 640;
const TOUR_DELAY_MS = 150;

// One element, so that a title's flex gap never falls inside a word the search marked in part.
function Highlighted({ text, tokens }: { text: string; tokens: string[] }) {
  return (
    <span>
      {highlightParts(text, tokens).map((part, index) => (part.hit ? <mark key={index}>{part.text}</mark> : part.text))}
    </span>
  );
}

// The guides of other platforms are kept, so the filter and the tags name them.
const PLATFORM_NAMES: Record<GuidePlatform, string> = {
  linux: PLATFORM_WORDS.platformName,
  mac: 'Mac',
  windows: 'Windows',
};

function Tags({ guide, hasVideo }: { guide: Guide; hasVideo: boolean }) {
  const tags = [
    ...(guide.editions.includes('all') ? [] : guide.editions),
    ...(guide.platforms.includes('all')
      ? []
      : guide.platforms.map((name) => PLATFORM_NAMES[name as GuidePlatform] ?? name)),
  ];
  return (
    <>
      {hasVideo && (
        <span class="help-tag video">
          <Play size={10} /> Video
        </span>
      )}
      {tags.map((tag) => (
        <span key={tag} class="help-tag">
          {tag.charAt(0).toUpperCase() + tag.slice(1)}
        </span>
      ))}
    </>
  );
}

// Whether the build names an update source: known once the updater has answered a check.
export function updateSourceOf(status: CheckStatus | null): boolean | null {
  if (status === NO_UPDATE_SOURCE) return false;
  return status === 'ok' || status === 'failed' ? true : null;
}

// What this build offers: a build without videos does not speak of them.
export function helpFooterNote(videos: VideoList): string {
  if (videos.videos.size === 0) return 'Every guide is part of the app and works without the internet.';
  return videos.offline
    ? 'Offline: every guide works, videos need the internet.'
    : 'Guides are part of the app. Videos stream only when you press Watch.';
}

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth < NARROW_PX);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth < NARROW_PX);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return narrow;
}

export function Help({ request, onClose }: { request?: HelpRequest; onClose(): void }) {
  const corePlatform = usePlatform();
  const here: GuidePlatform = corePlatform === 'windows' ? 'windows' : corePlatform === 'macos' ? 'mac' : 'linux';
  const [platform, setPlatform] = useChoiceFollowing<PlatformFilter>(here);
  const [query, setQuery] = useState('');
  const [place, setPlace] = useState<Place>({ kind: 'section', id: SECTIONS[0].id });
  const narrow = useNarrow();
  const searchField = useRef<HTMLInputElement>(null);
  const pane = useRef<HTMLDivElement>(null);

  const videoList = useCommand((call) => loadVideoList(call));
  const videos: VideoList = videoList.data ?? NO_VIDEOS;
  const updateSource = updateSourceOf(useStoreValue(updateState, (state) => state.status));
  const hasVideos = videos.loaded ? videos.videos.size > 0 : null;

  const shown = useMemo(() => {
    const features: BuildFeatures = { videos: hasVideos, updateSource };
    return allGuides()
      .filter((guide) => guideShown(guide, edition.id, platform))
      .map((guide) => guideForBuild(guide, features));
  }, [platform, hasVideos, updateSource]);
  const videoPlatform: GuidePlatform = platform === 'all' ? here : platform;
  const videoOf = (guide: Guide) => findVideo(videos, guide.video, edition.id, videoPlatform);
  const sections = SECTIONS.filter((section) => shown.some((guide) => guide.section === section.id));

  // A request from a "?" button or another view.
  useEffect(() => {
    if (!request || (!request.topic && !request.guide)) return;
    const target = resolveHelpRequest(shown, request);
    if (target) {
      setQuery('');
      setPlace(target);
    }
    // Only a new request moves the view; the filter changing does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request?.topic, request?.guide, request?.counter]);

  // The open guide left the shown set: its section, or the first one.
  useEffect(() => {
    if (place.kind !== 'guide' || shown.some((guide) => guide.id === place.id)) return;
    const section = place.id.split('/')[0];
    setPlace({
      kind: 'section',
      id: sections.some((item) => item.id === section) ? (section as SectionId) : (sections[0]?.id ?? SECTIONS[0].id),
    });
  }, [shown, place, sections]);

  const tokens = useMemo(() => searchTokens(query), [query]);
  const searching = query.trim() !== '';
  const results = useMemo(() => (searching ? searchGuides(shown, query) : []), [shown, query, searching]);

  useEffect(() => {
    pane.current?.scrollTo?.(0, 0);
  }, [place, query]);

  // Ctrl+F (Command+F on the Mac) without Alt searches.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'f') {
        event.preventDefault();
        searchField.current?.focus();
        searchField.current?.select();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const openGuide = (id: string) => {
    setQuery('');
    setPlace({ kind: 'guide', id });
  };

  const startTour = () => {
    onClose();
    setTimeout(() => window.dispatchEvent(new CustomEvent('fw-start-tour')), TOUR_DELAY_MS);
  };

  const platformChoices: { value: PlatformFilter; label: string }[] = [
    { value: 'all', label: 'All platforms' },
    ...(['linux', 'mac', 'windows'] as const).map((value) => ({
      value,
      label: `${PLATFORM_NAMES[value]}${here === value ? ` (${PLATFORM_WORDS.thisComputer})` : ''}`,
    })),
  ];
  const filters = (
    <div class="help-filters">
      <select
        class="help-select"
        aria-label="Platform"
        value={platform}
        onChange={(event) => setPlatform(event.currentTarget.value as PlatformFilter)}
      >
        {platformChoices.map((choice) => (
          <option key={choice.value} value={choice.value}>
            {choice.label}
          </option>
        ))}
      </select>
      <span class="help-edition" title="The edition of this build">
        {edition.productName}
      </span>
    </div>
  );

  const currentSection: SectionId =
    place.kind === 'section' ? place.id : ((place.id.split('/')[0] as SectionId) ?? SECTIONS[0].id);

  let body;
  if (searching) {
    body = (
      <div class="help-results">
        <div class="help-pane-head">
          <h1>Search</h1>
          <span class="help-count">
            {counted(results.length, 'guide')} for "{query.trim()}"
          </span>
        </div>
        {results.length === 0 ? (
          <div class="help-empty">
            <p>No guides match. Try fewer or different words.</p>
            {platform !== 'all' && (
              <button class="button" onClick={() => setPlatform('all')}>
                Search the guides of all platforms
              </button>
            )}
          </div>
        ) : (
          results.map((result) => (
            <button key={result.guide.id} class="card-button help-card" onClick={() => openGuide(result.guide.id)}>
              <span class="help-card-title">
                <Highlighted text={result.guide.title} tokens={tokens} />
                <Tags guide={result.guide} hasVideo={Boolean(videoOf(result.guide))} />
              </span>
              <span class="help-card-summary">
                <Highlighted text={result.snippet} tokens={tokens} />
              </span>
            </button>
          ))
        )}
      </div>
    );
  } else if (place.kind === 'guide') {
    const index = shown.findIndex((guide) => guide.id === place.id);
    const guide = shown[index];
    if (guide) {
      const section = sectionById(guide.section)!;
      const video = videoOf(guide);
      const previous = shown[index - 1];
      const next = shown[index + 1];
      body = (
        <article class="help-guide">
          <button class="help-back" onClick={() => setPlace({ kind: 'section', id: guide.section })}>
            <ArrowLeft size={14} /> {section.name}
          </button>
          <h1>{guide.title}</h1>
          <p class="help-summary">
            {guide.summary} <Tags guide={guide} hasVideo={false} />
          </p>
          {video && <VideoCard video={video} guideId={guide.id} edition={edition.id} offline={videos.offline} />}
          <div class="help-body">
            <Blocks blocks={guide.blocks} />
            <BuiltInContent guideId={guide.id} />
          </div>
          <nav class="help-steps">
            {previous ? (
              <button class="button" onClick={() => openGuide(previous.id)} title={previous.title}>
                <ChevronLeft size={14} /> Previous
              </button>
            ) : (
              <span />
            )}
            {next && (
              <button class="button" onClick={() => openGuide(next.id)} title={next.title}>
                Next <ChevronRight size={14} />
              </button>
            )}
          </nav>
        </article>
      );
    }
  }
  if (!body) {
    const section = sectionById(currentSection) ?? SECTIONS[0];
    const inSection = shown.filter((guide) => guide.section === section.id);
    body = (
      <div class="help-section">
        <div class="help-pane-head">
          <h1>{section.name}</h1>
          <span class="help-count">{counted(inSection.length, 'guide')}</span>
        </div>
        {inSection.length === 0 && (
          <p class="help-empty">No guides in this section for the edition and platform shown.</p>
        )}
        {inSection.map((guide) => (
          <button key={guide.id} class="card-button help-card" onClick={() => openGuide(guide.id)}>
            <span class="help-card-title">
              {guide.title}
              <Tags guide={guide} hasVideo={Boolean(videoOf(guide))} />
            </span>
            <span class="help-card-summary">{guide.summary}</span>
          </button>
        ))}
      </div>
    );
  }

  return (
    <div class={`help${narrow ? ' narrow' : ''}`} aria-label="Help">
      <header class="help-header">
        <h1 class="help-title">Help</h1>
        {!narrow && (
          <span class="help-product">
            {edition.productName} {appVersion}
          </span>
        )}
        <label class="search-field help-search">
          <Search size={14} />
          <input
            ref={searchField}
            type="search"
            placeholder="Search help"
            aria-label="Search help"
            value={query}
            onInput={(event) => setQuery(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === 'Escape' && query !== '') {
                event.preventDefault();
                event.stopPropagation();
                setQuery('');
              } else if (event.key === 'Enter' && results[0]) {
                event.preventDefault();
                openGuide(results[0].guide.id);
              }
            }}
          />
          {query !== '' && (
            <button class="help-clear" aria-label="Clear search" onClick={() => setQuery('')}>
              <X size={12} />
            </button>
          )}
        </label>
        <button class="button" title="Replay guided tour" onClick={startTour}>
          Tour
        </button>
        <button class="icon-button" aria-label="Close help" onClick={onClose}>
          <X size={16} />
        </button>
      </header>
      <div class="help-main">
        {narrow ? (
          <div class="help-narrow-bar">
            <select
              class="help-select"
              aria-label="Section"
              value={searching ? 'search' : currentSection}
              onChange={(event) => {
                const value = event.currentTarget.value;
                if (value === 'search') return;
                setQuery('');
                setPlace({ kind: 'section', id: value as SectionId });
              }}
            >
              {searching && <option value="search">Search results</option>}
              {sections.map((section) => (
                <option key={section.id} value={section.id}>
                  {section.name}
                </option>
              ))}
            </select>
            {filters}
          </div>
        ) : (
          <nav class="help-side" aria-label="Help sections">
            {sections.map((section) => {
              const Icon = section.icon;
              return (
                <button
                  key={section.id}
                  class={`help-side-item${!searching && currentSection === section.id ? ' active' : ''}`}
                  onClick={() => {
                    setQuery('');
                    setPlace({ kind: 'section', id: section.id });
                  }}
                >
                  <Icon size={14} />
                  <span>{section.name}</span>
                </button>
              );
            })}
            {filters}
          </nav>
        )}
        <div class="help-pane" ref={pane}>
          {body}
        </div>
      </div>
      <footer class="help-footer">
        <span>
          <kbd class="keycap">esc</kbd> to close
        </span>
        <span class="help-footer-note">{helpFooterNote(videos)}</span>
        <button class="button primary" onClick={onClose}>
          Done
        </button>
      </footer>
    </div>
  );
}
