// The edition of this build. The build passes the same FW_EDITION the core is compiled with (see
// vite.config.ts), so the pages and the core never disagree about it.
import { editionProfile, type EditionProfile } from './editions';

declare const __FW_EDITION__: string;
declare const __APP_VERSION__: string;

export const edition: EditionProfile = editionProfile(__FW_EDITION__);
export const appVersion: string = __APP_VERSION__;
