// The Library's rows as the core's pages, newest first. A page holds its rows while it is in or near
// view; a page further away keeps only where it ends and how many rows it had, and is read again
// from the end of the page before it when it comes back into view. So the page's memory does not
// grow with the rows scrolled through.
import type { TranscriptionRecord } from '../../kit/commands';

export const PAGE_STEP = 50;

export type PageEnd = { created_at: string; id: string };

interface Page {
  rows: TranscriptionRecord[] | null;
  length: number;
  // Its last row when it was first read: the page after it starts after this.
  end: PageEnd;
  // Its rows are shown until they are read again.
  stale: boolean;
}

const endOf = (row: TranscriptionRecord): PageEnd => ({ created_at: row.created_at, id: row.id });

// Whether a row comes at or before the end in the newest-first order (created_at, then id, both
// descending, as the core sorts).
function atOrBefore(row: PageEnd, end: PageEnd): boolean {
  return row.created_at > end.created_at || (row.created_at === end.created_at && row.id >= end.id);
}

export class RecordPages {
  private pages: Page[] = [];
  private starts: number[] | null = null;
  // The last page came back full: there may be more after it.
  more = false;

  get pageCount(): number {
    return this.pages.length;
  }

  // The rows read so far, held or not.
  get count(): number {
    const starts = this.offsets();
    return starts.length === 0 ? 0 : starts[starts.length - 1] + this.pages[this.pages.length - 1].length;
  }

  // Where the answer for a page starts: after the end of the page before; none for the first.
  before(page: number): PageEnd | undefined {
    return page > 0 ? this.pages[page - 1]?.end : undefined;
  }

  // The page that holds the row at an index.
  pageOf(index: number): number {
    const starts = this.offsets();
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= index) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  // The row at an index, or undefined while its page is not held.
  row(index: number): TranscriptionRecord | undefined {
    if (index < 0 || index >= this.count) return undefined;
    const page = this.pageOf(index);
    return this.pages[page].rows?.[index - this.offsets()[page]];
  }

  // The pages from first to last (indices of pages) that are not held, or held but stale.
  missing(first: number, last: number): number[] {
    const wanted: number[] = [];
    for (let page = Math.max(0, first); page <= Math.min(last, this.pages.length - 1); page += 1) {
      if (this.pages[page].rows === null || this.pages[page].stale) wanted.push(page);
    }
    return wanted;
  }

  // The next page's answer, after the last page.
  append(rows: TranscriptionRecord[]): void {
    this.more = rows.length >= PAGE_STEP;
    if (rows.length === 0) return;
    this.pages.push({ rows, length: rows.length, end: endOf(rows[rows.length - 1]), stale: false });
    this.starts = null;
  }

  // A page read again: the rows up to its end, so that rows added or removed meanwhile neither
  // repeat in the page after it nor leave a gap. The last page, when nothing follows it, keeps all.
  refill(page: number, rows: TranscriptionRecord[]): void {
    const held = this.pages[page];
    if (!held) return;
    const last = page === this.pages.length - 1 && !this.more;
    held.rows = last ? rows : rows.filter((row) => atOrBefore(row, held.end));
    held.length = held.rows.length;
    held.stale = false;
    this.starts = null;
  }

  // Lets go of the rows of every page outside first to last; the first page stays, for the top of
  // the list and the detail pane's default.
  keepOnly(first: number, last: number): void {
    this.pages.forEach((page, index) => {
      if (index > 0 && (index < first || index > last)) page.rows = null;
    });
  }

  // Every page is read again when next in view (the records changed elsewhere); the rows held stay
  // shown meanwhile.
  forget(): void {
    for (const page of this.pages) page.stale = true;
  }

  replace(record: TranscriptionRecord): void {
    for (const page of this.pages) {
      if (page.rows) page.rows = page.rows.map((row) => (row.id === record.id ? record : row));
    }
  }

  // A deleted record leaves its page, held or not: the page is the first whose end it does not pass.
  remove(record: TranscriptionRecord): void {
    const index = this.pages.findIndex((page) => atOrBefore(endOf(record), page.end));
    const page = this.pages[index >= 0 ? index : this.pages.length - 1];
    if (!page) return;
    if (page.rows) {
      const rows = page.rows.filter((row) => row.id !== record.id);
      if (rows.length === page.rows.length) return;
      page.rows = rows;
    }
    page.length = Math.max(0, page.length - 1);
    this.starts = null;
  }

  private offsets(): number[] {
    if (this.starts) return this.starts;
    let sum = 0;
    this.starts = this.pages.map((page) => {
      const start = sum;
      sum += page.length;
      return start;
    });
    return this.starts;
  }
}
