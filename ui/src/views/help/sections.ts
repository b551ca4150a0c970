// The sections of Help, in the order they are listed.
import {
  BarChart3,
  BookOpen,
  FileText,
  LayoutGrid,
  Mic,
  Play,
  RefreshCw,
  Shield,
  TriangleAlert,
  AudioWaveform,
  Zap,
  type LucideIcon,
} from 'lucide-preact';

export const SECTIONS = [
  { id: 'getting-started', name: 'Getting started', icon: Play },
  { id: 'dictation', name: 'Dictation', icon: Mic },
  { id: 'voice-commands', name: 'Voice commands', icon: AudioWaveform },
  { id: 'shortcuts-and-fields', name: 'Shortcuts and fields', icon: Zap },
  { id: 'vocabulary', name: 'Vocabulary', icon: BookOpen },
  { id: 'documents-and-packs', name: 'Documents and packs', icon: FileText },
  { id: 'library-and-stats', name: 'Library and stats', icon: BarChart3 },
  { id: 'backup', name: 'Backup', icon: Shield },
  { id: 'windows', name: 'Windows', icon: LayoutGrid },
  { id: 'troubleshooting', name: 'Troubleshooting', icon: TriangleAlert },
  { id: 'switching-from-dragon', name: 'Switching from Dragon', icon: RefreshCw },
] as const satisfies readonly { id: string; name: string; icon: LucideIcon }[];

export type SectionId = (typeof SECTIONS)[number]['id'];

export function sectionById(id: string) {
  return SECTIONS.find((section) => section.id === id);
}

export function sectionByName(name: string) {
  return SECTIONS.find((section) => section.name === name);
}
