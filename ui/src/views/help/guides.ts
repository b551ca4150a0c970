// The guides compiled into the page: one Markdown file per guide under ui/help/<section>/<slug>.md.
import { parseFrontMatter, type FrontValue } from './front_matter';
import { parseMarkdown, plainText, type Block } from './markdown';
import { sectionByName, SECTIONS, type SectionId } from './sections';

export const GUIDE_EDITIONS = ['all', 'general', 'legal', 'healthcare', 'finance', 'insurance'] as const;
export const GUIDE_PLATFORMS = ['all', 'mac', 'windows', 'linux'] as const;
export type GuidePlatform = 'mac' | 'windows' | 'linux';

export interface Guide {
  id: string;
  section: SectionId;
  title: string;
  summary: string;
  editions: string[];
  platforms: string[];
  order: number;
  video?: string;
  keywords: string[];
  blocks: Block[];
  // Lower-cased plain text of the body, for search.
  text: string;
  // The text the guide's built-in content adds to its search text.
  extraText: string;
}

// What this build offers that some guides speak of; null until the program has answered.
export interface BuildFeatures {
  videos: boolean | null;
  updateSource: boolean | null;
}

const CONDITIONS: Record<string, (features: BuildFeatures) => boolean> = {
  videos: (features) => features.videos === true,
  'no videos': (features) => features.videos === false,
  'update source': (features) => features.updateSource === true,
  'no update source': (features) => features.updateSource === false,
};

function conditionsKnown(blocks: Block[]): boolean {
  return blocks.every((block) => {
    if (block.kind === 'only') return block.condition in CONDITIONS && conditionsKnown(block.blocks);
    if (block.kind === 'callout') return conditionsKnown(block.blocks);
    return true;
  });
}

function hasConditions(blocks: Block[]): boolean {
  return blocks.some((block) => block.kind === 'only' || (block.kind === 'callout' && hasConditions(block.blocks)));
}

function blocksFor(blocks: Block[], features: BuildFeatures): Block[] {
  return blocks.flatMap((block): Block[] => {
    if (block.kind === 'only') return CONDITIONS[block.condition]?.(features) ? blocksFor(block.blocks, features) : [];
    if (block.kind === 'callout') return [{ ...block, blocks: blocksFor(block.blocks, features) }];
    return [block];
  });
}

function searchText(blocks: Block[], extraText: string): string {
  return `${plainText(blocks)} ${extraText}`.trim().toLowerCase();
}

// The guide as this build reads: the passages of what it offers, and none of what it lacks.
export function guideForBuild(guide: Guide, features: BuildFeatures): Guide {
  if (!hasConditions(guide.blocks)) return guide;
  const blocks = blocksFor(guide.blocks, features);
  return { ...guide, blocks, text: searchText(blocks, guide.extraText) };
}

const PATH = /(?:^|\/)help\/([a-z0-9-]+)\/([a-z0-9-]+)\.md$/;
const VIDEO_KEY = /^[a-z0-9]+(-[a-z0-9]+)*$/;

function textList(value: FrontValue | undefined, allowed: readonly string[]): string[] | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  const items = value.map(String);
  return items.every((item) => allowed.includes(item)) ? items : null;
}

// One guide from its path and source, or null when it breaks any rule.
export function parseGuide(path: string, source: string, extraText = ''): Guide | null {
  const where = PATH.exec(path);
  if (!where) return null;
  const matter = parseFrontMatter(source);
  if (!matter) return null;
  const { fields } = matter;
  const { title, summary, section, order, video, keywords } = fields;
  if (typeof title !== 'string' || title.trim() === '') return null;
  if (typeof summary !== 'string' || summary.trim() === '') return null;
  const named = typeof section === 'string' ? sectionByName(section) : undefined;
  if (!named) return null;
  const editions = textList(fields.editions, GUIDE_EDITIONS);
  const platforms = textList(fields.platforms, GUIDE_PLATFORMS);
  if (!editions || !platforms) return null;
  if (typeof order !== 'number' || !Number.isFinite(order)) return null;
  if (video !== undefined && (typeof video !== 'string' || !VIDEO_KEY.test(video))) return null;
  if (keywords !== undefined && !Array.isArray(keywords)) return null;
  const blocks = parseMarkdown(matter.body);
  if (!conditionsKnown(blocks)) return null;
  return {
    id: `${where[1]}/${where[2]}`,
    section: named.id,
    title,
    summary,
    editions,
    platforms,
    order,
    video: video as string | undefined,
    keywords: (keywords ?? []).map((word) => String(word).toLowerCase()),
    blocks,
    text: searchText(blocks, extraText),
    extraText,
  };
}

function sectionIndex(id: string): number {
  return SECTIONS.findIndex((section) => section.id === id);
}

// Valid guides, the first of each id, ordered by section, order, then title.
export function loadGuides(files: Record<string, string>, extraText: Record<string, string> = {}): Guide[] {
  const byId = new Map<string, Guide>();
  for (const [path, source] of Object.entries(files)) {
    const where = PATH.exec(path);
    const guide = parseGuide(path, source, where ? (extraText[`${where[1]}/${where[2]}`] ?? '') : '');
    if (guide && !byId.has(guide.id)) byId.set(guide.id, guide);
  }
  return [...byId.values()].sort(
    (a, b) => sectionIndex(a.section) - sectionIndex(b.section) || a.order - b.order || a.title.localeCompare(b.title),
  );
}

// The platform filter: one platform, or 'all' for every platform together.
export type PlatformFilter = GuidePlatform | 'all';

export function guideShown(guide: Guide, edition: string, platform: PlatformFilter): boolean {
  return (
    (guide.editions.includes('all') || guide.editions.includes(edition)) &&
    (platform === 'all' || guide.platforms.includes('all') || guide.platforms.includes(platform))
  );
}
